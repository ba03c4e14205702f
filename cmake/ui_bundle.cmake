# Builds the pages with Vite into the build tree and turns the bundle into a
# C++ source, so the executable carries its pages and reads nothing from disk.
set(VELORO_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(VELORO_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(VELORO_UI_BUNDLE_CPP ${VELORO_GENERATED_DIR}/ui_bundle.cpp)

add_executable(veloro-embed tools/embed/embed.cpp)

# Embeds the files of `dir` as they are (no build step), plus any further
# files given after it at the root, into `output_cpp`, made by `target`.
function(veloro_embed_directory target dir output_cpp)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${dir}/*)
  add_custom_command(
    OUTPUT ${output_cpp}
    COMMAND veloro-embed ${dir} ${output_cpp} ${ARGN}
    DEPENDS veloro-embed ${_files} ${ARGN}
    COMMENT "Embedding ${dir}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${output_cpp})
endfunction()

if(VELORO_BUILD_UI)
  find_program(NPM npm REQUIRED)
  file(GLOB_RECURSE _ui_sources CONFIGURE_DEPENDS
    ${VELORO_UI_DIR}/src/*.ts ${VELORO_UI_DIR}/src/*.css ${VELORO_UI_DIR}/public/*
    ${VELORO_UI_DIR}/styles/*.css ${VELORO_UI_DIR}/*.html)
  set(_ui_env "")
  foreach(_entry IN LISTS VELORO_SETTING_KEYS)
    string(REPLACE ":" ";" _parts ${_entry})
    list(GET _parts 0 _key)
    list(GET _parts 1 _env)
    string(JSON _value GET ${_settings_json} ${_key})
    if(DEFINED ENV{${_env}} AND NOT "$ENV{${_env}}" STREQUAL "")
      set(_value "$ENV{${_env}}")
    endif()
    list(APPEND _ui_env "${_env}=${_value}")
  endforeach()
  add_custom_command(
    OUTPUT ${VELORO_UI_DIST}/index.html
    COMMAND ${CMAKE_COMMAND} -E env ${_ui_env}
            ${NPM} --prefix ${VELORO_UI_DIR} run build -- --outDir ${VELORO_UI_DIST} --emptyOutDir
    DEPENDS ${_ui_sources} ${VELORO_UI_DIR}/vite.config.ts ${VELORO_UI_DIR}/settings.ts
            ${VELORO_UI_DIR}/package.json ${VELORO_SETTINGS_FILE}
    COMMENT "Building the pages with Vite"
    VERBATIM)
  add_custom_command(
    OUTPUT ${VELORO_UI_BUNDLE_CPP}
    COMMAND veloro-embed ${VELORO_UI_DIST} ${VELORO_UI_BUNDLE_CPP}
    DEPENDS veloro-embed ${VELORO_UI_DIST}/index.html
    COMMENT "Embedding the page bundle"
    VERBATIM)
else()
  # A build without Node.js still links: the bundle is empty and every page answers 404.
  add_custom_command(
    OUTPUT ${VELORO_UI_BUNDLE_CPP}
    COMMAND veloro-embed --empty ${VELORO_UI_BUNDLE_CPP}
    DEPENDS veloro-embed
    VERBATIM)
endif()

add_custom_target(veloro_ui_bundle DEPENDS ${VELORO_UI_BUNDLE_CPP})
