# Helpers that every target of the project goes through, so warnings,
# sanitizers and the language level are set in one place.

function(zor_apply_flags target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZOR_SANITIZE)
    target_compile_options(${target} PUBLIC
      -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# zor_library(<name> SOURCES <files...> [DEPS <targets...>])
# One static library per subsystem folder. Headers are included by their
# path below src/ (for example "krx/core/debug.h").
function(zor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  zor_apply_flags(${name})
endfunction()

# zor_executable(<name> SOURCES <files...> [DEPS <targets...>])
function(zor_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
  zor_apply_flags(${name})
endfunction()

# zor_test(<name> SOURCES <files...> [DEPS <targets...>])
# A GoogleTest executable registered with CTest. Tests run with the
# working directory set to the build's test folder; they make their own
# data in temporary directories.
function(zor_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  zor_executable(${name} SOURCES ${ARG_SOURCES}
    DEPS ${ARG_DEPS} GTest::gtest GTest::gmock zor_test_support)
  target_compile_definitions(${name} PRIVATE
    ZOR_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
  # Test code is compiled without optimisation: most of the build time goes
  # into the test files, while the code under test keeps the preset's
  # optimisation. Both keep the sanitizers.
  target_compile_options(${name} PRIVATE -O0)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endfunction()
