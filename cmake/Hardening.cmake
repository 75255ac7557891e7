# Hardening builds, both off by default so that the normal build stays as it is.
#
# QUILLFROST_SANITIZE: every target built here (libraries, game, tests) is instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer; scripts/run-sanitizers.sh drives it, as a
# Debug build so that asserts run too.
# QUILLFROST_FUZZ: clang only; the libraries get coverage instrumentation for libFuzzer and the
# targets under fuzz/ are built; scripts/run-fuzzers.sh drives it.

option(QUILLFROST_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUILLFROST_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

set(QUILLFROST_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(QUILLFROST_SANITIZE)
  add_compile_options(${QUILLFROST_SANITIZER_FLAGS})
  # gcc's flow analysis sees std::function inside std::regex as uninitialised once ASan has
  # rewritten the stack; the normal build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(quillfrost_warnings INTERFACE -Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUILLFROST_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLFROST_FUZZ needs clang (libFuzzer); configure with CXX=clang++ CC=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link ${QUILLFROST_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # The bounded fuzz runs are ctest entries of this build.
  enable_testing()
endif()
