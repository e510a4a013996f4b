# Helpers that every target of the project goes through, so warnings,
# sanitizers and the language level are set in one place.

function(zor_apply_flags target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZOR_SANITIZE)
    # float-cast-overflow is not part of GCC's "undefined" group: a float
    # or double out of an integer's range reaching a cast is caught too.
    target_compile_options(${target} PUBLIC
      -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=undefined,float-cast-overflow
      -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined,float-cast-overflow)
  endif()
endfunction()

# Library sources may be compiled in unity groups too (ZOR_SRC_UNITY, on
# in the asan preset, whose build is CI's): about ZOR_SRC_UNITY_FILES
# sources a group, a file's group chosen by a hash of its name, so adding a
# file moves no other unless the library's group count changes. A source
# whose file-local names meet another's in its group is listed under
# zor_library's APART and compiled on its own. The release build compiles
# every source on its own, so a source that builds only after another of
# its group fails there.
option(ZOR_SRC_UNITY "Compile the library sources in unity groups" OFF)
set(ZOR_SRC_UNITY_FILES 8 CACHE STRING "Library sources a unity group holds, about")

# zor_unity_groups(<target> <files a group> <sources...>): the target's
# C++ sources into hash-chosen unity groups, when ZOR_SRC_UNITY is on.
function(zor_unity_groups target per_group)
  if(NOT ZOR_SRC_UNITY)
    return()
  endif()
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  math(EXPR groups "(${count} + ${per_group} - 1) / ${per_group}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(source ${sources})
    get_source_file_property(apart ${source} ZOR_APART)
    if(apart)
      continue()
    endif()
    get_filename_component(file ${source} NAME)
    string(MD5 hash "${file}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR group "0x${hash} % ${groups}")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${target}_g${group})
  endforeach()
endfunction()

# zor_library(<name> SOURCES <files...> [APART <files...>]
#             [DEPS <targets...>])
# One static library per subsystem folder. Headers are included by their
# path below src/ (for example "krx/core/debug.h").
function(zor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;APART" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_APART})
  if(ZOR_SRC_UNITY)
    set_source_files_properties(${ARG_APART} PROPERTIES ZOR_APART ON)
    zor_unity_groups(${name} ${ZOR_SRC_UNITY_FILES} ${ARG_SOURCES} ${ARG_APART})
  endif()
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

# Environment of every test run: leak checking on, with the suppressions
# of the SDL library's own leaks (and those of the system libraries it
# loads), which no code of ours can free.
set(ZOR_TEST_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")

# How often ctest runs each test executable (in a new random order each
# time, its seed printed by GoogleTest); the asan preset sets 3.
set(ZOR_TEST_REPEAT 1 CACHE STRING "Runs of each test executable under ctest")

# Test sources are compiled in unity builds: each executable's sources go
# into ZOR_TEST_UNITY_GROUPS groups, a file's group chosen by a hash of its
# name alone, so adding a file never moves another, and each group is one
# translation unit (the test framework and the common headers are read and
# instantiated once a group rather than once a file). One group an
# executable is the cheapest build: most of a small unit's time is the
# headers. File-local names (anonymous namespace, static) are shared by the
# files of a group, so a helper whose name meets another file's is renamed.
# A file listed under zor_test's APART instead of SOURCES is compiled on its
# own, as without unity builds: a file that opens a namespace to the files
# after it (a file-scope `using namespace`), or one whose names clash.
# -DZOR_TEST_UNITY=OFF compiles every test source on its own.
option(ZOR_TEST_UNITY "Compile the test sources in unity groups" ON)
set(ZOR_TEST_UNITY_GROUPS 1 CACHE STRING "Unity groups of each test executable")

# zor_test(<name> LAYER <library> SOURCES <files...> [DEPS <targets...>]
#          [SHARDS <n>] [APART <files...>])
# A GoogleTest executable of one layer: it links the library named by LAYER
# and, through the test support of that layer (zor_test_<layer>), only the
# libraries below it; its module fixture resets that layer and those below
# (tests/support/reset_all.h). DEPS adds the data writers and back-ends.
# APART lists more sources, each compiled on its own (outside the unity
# groups).
# Each executable (or each of its n shards) is one
# CTest test that runs its cases in a shuffled order; GoogleTest prints the
# seed ("Randomizing tests' orders with a seed of N"), and
# --gtest_random_seed=N repeats that order. A failure names the failed cases
# in the test's output. Tests run with the working directory set to the
# build's test folder; they make their own data in temporary directories.
function(zor_test name)
  cmake_parse_arguments(ARG "" "SHARDS;LAYER" "SOURCES;DEPS;APART" ${ARGN})
  if(NOT ARG_LAYER)
    message(FATAL_ERROR "zor_test(${name}): LAYER names the library the test belongs to")
  endif()
  # resetAllModules() of this executable: the reset of its layer, after the
  # media layer's own modules in the layers above the media layer.
  string(SUBSTRING "${ARG_LAYER}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${ARG_LAYER}" 1 -1 rest)
  set(media_first "")
  if(ARG_LAYER IN_LIST ZOR_TEST_LAYERS_ABOVE_MEDIA)
    set(media_first "    resetMediaModules();\n")
  endif()
  set(reset ${CMAKE_CURRENT_BINARY_DIR}/${name}_reset.cpp)
  string(CONCAT text
    "// Made by zor_test: the reset of the ${ARG_LAYER} layer's test executable.\n"
    "#include \"support/layer_reset.h\"\n\n"
    "void testsupport::resetAllModules() {\n${media_first}    reset${first}${rest}Layer();\n}\n")
  file(CONFIGURE OUTPUT ${reset} CONTENT "${text}")
  zor_executable(${name} SOURCES ${ARG_SOURCES} ${ARG_APART} ${reset}
    DEPS ${ARG_DEPS} GTest::gtest GTest::gmock zor_test_${ARG_LAYER})
  target_compile_definitions(${name} PRIVATE ZOR_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
  # Test code is compiled without optimisation: most of the build time goes
  # into the test files, while the code under test keeps the preset's
  # optimisation. Both keep the sanitizers.
  target_compile_options(${name} PRIVATE -O0)
  if(ZOR_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # Source properties belong to the folder: a source that two executables
    # of one folder share is apart in both or in neither.
    foreach(source ${ARG_APART})
      get_source_file_property(group ${source} UNITY_GROUP)
      if(group)
        message(FATAL_ERROR "zor_test(${name}): ${source} is in SOURCES of another test here")
      endif()
      set_source_files_properties(${source} PROPERTIES ZOR_TEST_APART ON)
    endforeach()
    foreach(source ${ARG_SOURCES})
      get_source_file_property(apart ${source} ZOR_TEST_APART)
      if(apart)
        message(FATAL_ERROR "zor_test(${name}): ${source} is APART in another test here")
      endif()
      get_filename_component(file ${source} NAME)
      string(MD5 hash "${file}")
      string(SUBSTRING "${hash}" 0 6 hash)
      math(EXPR group "0x${hash} % ${ZOR_TEST_UNITY_GROUPS}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP g${group})
    endforeach()
  endif()
  set(command $<TARGET_FILE:${name}> --gtest_shuffle --gtest_repeat=${ZOR_TEST_REPEAT})
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ZOR_TEST_ENVIRONMENT}")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}.${shard} COMMAND ${command})
    # A sharded executable is the longest: its shards start first.
    set_tests_properties(${name}.${shard} PROPERTIES COST 100 ENVIRONMENT
      "${ZOR_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()
