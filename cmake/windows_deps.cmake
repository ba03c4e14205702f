# The Windows cross build's libraries. Debian ships no mingw builds of them,
# so they come from what its packages carry as sources: spdlog and fmt in
# header-only mode, nlohmann-json (header-only anyway), and GoogleTest built
# here from /usr/src/googletest.
#
# Their headers are reached through a directory of links to them alone: the
# build machine's /usr/include must never be on a Windows include path.
set(_headers ${CMAKE_BINARY_DIR}/target-headers)
file(MAKE_DIRECTORY ${_headers})
foreach(_dir spdlog fmt nlohmann)
  if(NOT EXISTS /usr/include/${_dir})
    message(FATAL_ERROR "/usr/include/${_dir} is missing: install Debian's header package for it")
  endif()
  file(CREATE_LINK /usr/include/${_dir} ${_headers}/${_dir} SYMBOLIC)
endforeach()

add_library(veloro_target_fmt INTERFACE)
target_include_directories(veloro_target_fmt SYSTEM INTERFACE ${_headers})
target_compile_definitions(veloro_target_fmt INTERFACE FMT_HEADER_ONLY)
# Debian's spdlog is configured for an external fmt (its tweakme.h), which
# here is fmt's header-only form.
add_library(spdlog::spdlog ALIAS veloro_target_fmt)
add_library(nlohmann_json::nlohmann_json ALIAS veloro_target_fmt)

if(BUILD_TESTING)
  set(VELORO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gmock, ... as its package does.
  add_subdirectory(${VELORO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
