# Reads config/settings.json, applies the VELORO_* environment overrides and
# generates the host's settings header. The same file feeds the Vite build.
set(VELORO_SETTINGS_FILE ${CMAKE_SOURCE_DIR}/config/settings.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELORO_SETTINGS_FILE})
file(READ ${VELORO_SETTINGS_FILE} _settings_json)

set(VELORO_SETTING_KEYS
  gatewayBaseUrl:VELORO_GATEWAY_BASE_URL:gateway_base_url
  sttStreamingUrl:VELORO_STT_STREAMING_URL:stt_streaming_url
  productDomain:VELORO_PRODUCT_DOMAIN:product_domain
  apiHost:VELORO_API_HOST:api_host
  stagingApiHost:VELORO_STAGING_API_HOST:staging_api_host
  checkoutHost:VELORO_CHECKOUT_HOST:checkout_host
  whatsappWebUrl:VELORO_WHATSAPP_WEB_URL:whatsapp_web_url
  tutorialVideoUrl:VELORO_TUTORIAL_VIDEO_URL:tutorial_video_url
  sessionCredential:VELORO_SESSION_CREDENTIAL:session_credential)

set(_settings_lines "")
foreach(_entry IN LISTS VELORO_SETTING_KEYS)
  string(REPLACE ":" ";" _parts ${_entry})
  list(GET _parts 0 _key)
  list(GET _parts 1 _env)
  list(GET _parts 2 _ident)
  string(JSON _value GET ${_settings_json} ${_key})
  if(DEFINED ENV{${_env}} AND NOT "$ENV{${_env}}" STREQUAL "")
    set(_value "$ENV{${_env}}")
  endif()
  if(_value MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "setting ${_key} holds a character the build cannot embed: ${_value}")
  endif()
  string(APPEND _settings_lines "inline constexpr std::string_view ${_ident} = \"${_value}\";\n")
endforeach()

set(VELORO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.h.in ${VELORO_GENERATED_DIR}/veloro/settings.h @ONLY)
