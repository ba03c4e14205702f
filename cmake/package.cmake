# What the Debian package installs (the executable, its desktop entry, icons
# in the hicolor theme, AppStream metadata, man pages, copyright, changelog
# and lintian overrides) and how CPack makes it. scripts/package drives it.
include(GNUInstallDirs)

set(VELORO_APP_ID com.veloro.desktop)
set(VELORO_PACKAGE_NAME veloro-desktop)
set(VELORO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(VELORO_ICON_SIZES 16 24 32 48 64 128 256 512)
# A package built against the gateway on this machine carries a suffix such as "~local",
# which sorts below the real release of the same version, so apt replaces it.
set(VELORO_PACKAGE_VERSION_SUFFIX "" CACHE STRING "Appended to the Debian package version")

# The changelog and the metadata name the version they describe; a version
# bumped here and not there would ship a package that contradicts itself.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${VELORO_PACKAGING_DIR}/changelog ${VELORO_PACKAGING_DIR}/${VELORO_APP_ID}.metainfo.xml)
file(STRINGS ${VELORO_PACKAGING_DIR}/changelog _changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "\\(([^)]+)\\)" _ ${_changelog_head})
set(_changelog_version ${CMAKE_MATCH_1})
file(READ ${VELORO_PACKAGING_DIR}/${VELORO_APP_ID}.metainfo.xml _metainfo)
string(REGEX MATCH "<release version=\"([^\"]+)\"" _ ${_metainfo})
set(_release_version ${CMAKE_MATCH_1})
if(NOT _changelog_version STREQUAL PROJECT_VERSION OR NOT _release_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog (${_changelog_version}) and the metainfo's newest release "
                      "(${_release_version}) must both be the project version ${PROJECT_VERSION}")
endif()

install(TARGETS veloro-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Not in the multiarch library directory: the host finds it beside its own
# directory, the same in a build tree as once installed. A directory below
# /usr/lib/veloro-desktop, too, or CPack has the package run ldconfig for it.
install(TARGETS veloro-web-extension LIBRARY DESTINATION lib/veloro-desktop/web-extensions)
# Stripping keeps the compilers' version strings in .comment, which nothing reads.
foreach(_installed ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:veloro-desktop>
                   lib/veloro-desktop/web-extensions/$<TARGET_FILE_NAME:veloro-web-extension>)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_installed}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()
install(FILES ${VELORO_PACKAGING_DIR}/${VELORO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELORO_PACKAGING_DIR}/${VELORO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_size IN LISTS VELORO_ICON_SIZES)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${_size}x${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps RENAME ${VELORO_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${VELORO_APP_ID}.svg)

# Debian wants the changelog and man pages compressed, and lintian wants no
# timestamp in their gzip headers.
set(_packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(_gzipped "")
foreach(_pair changelog:changelog veloro-desktop.1:en/veloro-desktop.1
              veloro-desktop.pt_BR.1:pt_BR/veloro-desktop.1)
  string(REPLACE ":" ";" _pair ${_pair})
  list(GET _pair 0 _source)
  list(GET _pair 1 _target)
  get_filename_component(_target_dir ${_packaging_out}/${_target} DIRECTORY)
  add_custom_command(
    OUTPUT ${_packaging_out}/${_target}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_target_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${VELORO_PACKAGING_DIR}/${_source} ${_packaging_out}/${_target}
    COMMAND gzip -9nf ${_packaging_out}/${_target}
    DEPENDS ${VELORO_PACKAGING_DIR}/${_source}
    VERBATIM)
  list(APPEND _gzipped ${_packaging_out}/${_target}.gz)
endforeach()
add_custom_target(veloro_packaging_docs ALL DEPENDS ${_gzipped})

install(FILES ${VELORO_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${VELORO_PACKAGE_NAME})
set(_docdir ${CMAKE_INSTALL_DATADIR}/doc/${VELORO_PACKAGE_NAME})
install(FILES ${VELORO_PACKAGING_DIR}/copyright ${_packaging_out}/changelog.gz DESTINATION ${_docdir})
install(FILES ${_packaging_out}/en/veloro-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_packaging_out}/pt_BR/veloro-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/pt_BR/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELORO_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Vel Oro")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}${VELORO_PACKAGE_VERSION_SUFFIX})
set(CPACK_PACKAGE_CONTACT "Vel Oro <suporte@veloro.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live AI copilot for calls and meetings")
set(CPACK_PACKAGE_DESCRIPTION [[
Vel Oro keeps a small floating panel over the screen during calls and
meetings. It transcribes both sides of the conversation as it happens, the
microphone and what the computer plays, and an AI copilot answers questions
with the transcript as context.

At the end of each round it offers a summary and follow-up actions. It works
with the Vel Oro service, whose AI credits are included: no API key is needed.
It runs on an X11 display, or on XWayland under Wayland.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://veloro.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from dpkg-shlibdeps; capture also needs a sound server
# speaking the PulseAudio protocol, which no library dependency brings.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
include(CPack)
