# veloro_gtest(target [PROPERTIES name value ...]) registers a GoogleTest
# program with CTest.
#
# On Linux every case is a test of its own. In the Windows cross build the
# program is one test run under Wine (the crossing emulator) in the run's
# Wine prefix: listing its cases would mean running Wine at build time.
include(GoogleTest)

set(VELORO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)

function(veloro_gtest target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "WINEPREFIX=${VELORO_WINE_PREFIX}"
      ${ARG_PROPERTIES})
  elseif(ARG_PROPERTIES)
    gtest_discover_tests(${target} PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${target})
  endif()
endfunction()
