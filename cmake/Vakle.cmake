# Shared build helpers.

# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order.
# VAKLE_SKIP_DIRS (a list of folders relative to the top, e.g. "engine/render") leaves some out
# during local work.
set(VAKLE_SKIP_DIRS "" CACHE STRING "Folders to leave out of the build (local work only)")
function(vakle_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${child}")
      if(rel IN_LIST VAKLE_SKIP_DIRS)
        continue()
      endif()
      add_subdirectory("${child}" "${PROJECT_BINARY_DIR}/${rel}")
    endif()
  endforeach()
endfunction()

# vakle_precompile(TARGET HEADERS...): precompiles the heavy third-party headers a target's
# sources share (given as "<name.h>") once for the target instead of once per source; targets
# with fewer than three sources compile faster without.
function(vakle_precompile target)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH srcs n)
  if(n GREATER_EQUAL 3 AND ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Every target compiles its sources in batches of VAKLE_UNITY_BATCH, one translation unit per
# batch: the sources of a target share most of their headers and instantiate the same templates
# (the game's queries, commands and storages, GoogleTest's assertions), and a batch parses and
# generates each once. Batches of sixteen take about a third off the sanitizer build's compile
# time against sources one by one, and a quarter off the game's against batches of eight. Sources
# with their own compile definitions are compiled alone. VAKLE_UNITY=OFF compiles every source
# alone (quicker rebuilds of a single file while working on it; scripts/clang_check.sh checks each
# source so).
option(VAKLE_UNITY "Compile every target's sources in batches" ON)
set(VAKLE_UNITY_BATCH 16 CACHE STRING "Sources per batch")
set(CMAKE_UNITY_BUILD ${VAKLE_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VAKLE_UNITY_BATCH})
# GCC's -Wsubobject-linkage flags a class with a base or member of a file-local type when it is
# defined outside the translation unit's main file, where it would be an ODR violation: in a batch
# every source is included by the batch's file, so each test fixture and pimpl of a source would
# be flagged, though each source is still included once.
if(VAKLE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
# A static library's objects compile without waiting for the libraries it links to be archived
# (a program's objects still wait for its libraries).
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

# vakle_heavy(TARGET): the target's batches need the most memory of the build (a batch of the
# sanitized game takes up to 4 GB, one of its tests 3.3 GB), so no more of them compile at once
# than the machine's memory holds at 4 GB each; other compiles fill the remaining jobs.
cmake_host_system_information(RESULT vakle_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR vakle_heavy_jobs "${vakle_memory_mib} / 4096")
if(vakle_heavy_jobs LESS 1)
  set(vakle_heavy_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS vakle_heavy=${vakle_heavy_jobs})
function(vakle_heavy target)
  if(VAKLE_UNITY)
    set_target_properties(${target} PROPERTIES JOB_POOL_COMPILE vakle_heavy)
  endif()
endfunction()

# vakle_library(NAME [INTERFACE] [GPU_VALIDATION] [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...]
#               [PCH <header>...] [INCLUDE dir])
# Sources: src/*.cpp (recursive); public headers: include/ (or INCLUDE); tests: tests/*.cpp
# become the executable NAME_tests, registered with CTest (GPU_VALIDATION: see vakle_test). PCH
# names the heavy third-party headers to precompile for the library and its tests.
function(vakle_library name)
  cmake_parse_arguments(A "INTERFACE;GPU_VALIDATION" "INCLUDE" "DEPS;PRIVATE_DEPS;TEST_DEPS;SOURCES;PCH" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  endif()
  if(A_INCLUDE)
    set(inc "${A_INCLUDE}")
  else()
    set(inc "${CMAKE_CURRENT_SOURCE_DIR}/include")
  endif()
  if(A_INTERFACE OR NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${inc}")
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  else()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${inc}")
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    vakle_precompile(${name} ${A_PCH})
  endif()
  if(VAKLE_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(tsrcs)
      set(gpu "")
      if(A_GPU_VALIDATION)
        set(gpu GPU_VALIDATION)
      endif()
      vakle_test(${name}_tests ${gpu} SOURCES ${tsrcs} LIBS ${name} ${A_TEST_DEPS} PCH ${A_PCH})
    endif()
  endif()
endfunction()

# vakle_test(NAME [GPU_VALIDATION] [BATCHES n] SOURCES ... LIBS ... [PCH <header>...]): a
# GoogleTest executable registered with CTest, with GoogleTest and the PCH headers precompiled.
# GPU_VALIDATION runs every case with the Vulkan validation layer loaded; a validation error in
# the output fails the run.
#
# With VAKLE_TEST_BATCHES (the default) the cases run in batches: the program is registered n
# times (by default one batch per eight test sources), each run taking its share of the cases
# through GoogleTest's sharding (NAME.batch-i). Under the sanitizers a program's start costs more
# than most of its cases, so one process per case spends most of a test run starting programs.
# VAKLE_TEST_BATCHES=OFF registers every case on its own (`ctest -R` by case name).
option(VAKLE_TEST_BATCHES "Run each test program's cases in a few processes" ON)
function(vakle_test name)
  cmake_parse_arguments(A "GPU_VALIDATION" "BATCHES" "SOURCES;LIBS;PCH" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Under the sanitizers the tests' own sources are built without optimisation: they compile in
  # about half the time, and the libraries they test keep the build's optimisation.
  if(VAKLE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  vakle_precompile(${name} <gtest/gtest.h> <gmock/gmock.h> ${A_PCH})
  # Linked as a fixed-address executable the program has no relocations for the loader to apply,
  # which halves its start for the large sanitizer builds.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  # Leaks of the system libraries' own state (GPU drivers, D-Bus, fonts) are suppressed by
  # allocation site for every test run.
  set(lsan "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp")
  if(VAKLE_TEST_BATCHES)
    if(A_BATCHES)
      set(batches ${A_BATCHES})
    else()
      set(sources ${A_SOURCES})
      list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
      list(LENGTH sources n)
      math(EXPR batches "(${n} + 7) / 8")
    endif()
    math(EXPR last "${batches} - 1")
    foreach(i RANGE ${last})
      set(test "${name}.batch-${i}")
      add_test(NAME ${test} COMMAND ${name}
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
      set_tests_properties(${test} PROPERTIES LABELS ${name}
        ENVIRONMENT "${lsan};GTEST_TOTAL_SHARDS=${batches};GTEST_SHARD_INDEX=${i}")
      if(A_GPU_VALIDATION)
        set_tests_properties(${test} PROPERTIES
          ENVIRONMENT_MODIFICATION "VK_INSTANCE_LAYERS=set:VK_LAYER_KHRONOS_validation"
          FAIL_REGULAR_EXPRESSION "Validation Error")
      endif()
    endforeach()
  else()
    # (One value per property: the test discovery splits list values.)
    set(props LABELS ${name} ENVIRONMENT "${lsan}")
    if(A_GPU_VALIDATION)
      list(APPEND props ENVIRONMENT_MODIFICATION "VK_INSTANCE_LAYERS=set:VK_LAYER_KHRONOS_validation"
        FAIL_REGULAR_EXPRESSION "Validation Error")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      PROPERTIES ${props})
  endif()
endfunction()

# vakle_bench(NAME SOURCES ... LIBS ...): a Google Benchmark executable (built, never run by CTest).
function(vakle_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  # A sanitizer tree only checks that the benches build and link, and never runs them: their own
  # sources are compiled without the sanitizers' instrumentation and without line tables (half
  # the compile time, every warning still on), and without the libraries' line tables each
  # program is a third smaller (the test tree's thirteen game benches shed about 3 GB).
  if(VAKLE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_options(${name} PRIVATE -fno-sanitize=all -g0)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()
