# libFuzzer targets under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build of their own made with clang (see scripts/fuzz): every library
# they link is instrumented too, so that the fuzzer sees its branches.
option(VELORO_FUZZ "Build the fuzz targets in fuzz/ (clang only)" OFF)
if(VELORO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELORO_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  set(VELORO_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(-fsanitize=fuzzer-no-link ${VELORO_SANITIZERS})
  add_link_options(${VELORO_SANITIZERS})
endif()
