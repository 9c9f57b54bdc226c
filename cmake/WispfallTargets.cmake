# Shared settings for every target of ours: warnings as errors, sanitizers when asked.
set(WF_SANITIZE OFF CACHE BOOL "Build with address and undefined-behaviour sanitizers")
# The test builds make ~60 test programs that each link most of the engine. As static
# libraries every program carries its own copy (with the sanitizers, ~350 MB each: a
# build tree of ~9 GB, more than a CI machine may have free); as shared libraries there is
# one copy of each on disk. The shipped game stays static.
set(WF_SHARED_LIBS OFF CACHE BOOL "Build our libraries as shared objects (the test builds)")
if(WF_SHARED_LIBS)
  set(WF_LIBRARY_KIND SHARED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  set(WF_LIBRARY_KIND STATIC)
endif()

function(wf_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Woverloaded-virtual -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports impossible overlaps in std::string concatenation at -O2 (its bug 105651);
    # the warning is false for every such line, so it stays off for that compiler only.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(WF_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(WF_FUZZ)
    # Coverage for libFuzzer in every library; only the fuzz targets link its main. Warnings
    # stay errors in the GCC presets; clang's extra ones (deprecations inside libstdc++'s own
    # headers among them) must not keep the fuzzers from building.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link -Wno-error)
  endif()
endfunction()

# wf_library(name SOURCES ... DEPS ...): a library (static, or shared with WF_SHARED_LIBS)
# with include/ as its public headers.
function(wf_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} ${WF_LIBRARY_KIND} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  wf_defaults(${name})
  if(WF_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# wf_test(name SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
function(wf_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  wf_defaults(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endfunction()

# wf_subdirs(a b c): add each sub-folder that exists and is not named in WF_SKIP
# (as "parent/child", e.g. "engine/physics").
function(wf_subdirs)
  file(RELATIVE_PATH here "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "^tests/" "" here "${here}")
  foreach(sub IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt" AND NOT "${here}/${sub}" IN_LIST WF_SKIP)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()

# wf_bench(name SOURCES ... DEPS ...): a Google Benchmark executable (not run by CTest).
function(wf_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE wf_engine_alloc ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  wf_defaults(${name})
endfunction()

# A link feature that keeps a shared library that nothing calls by name (the process
# allocator in engine/alloc replaces malloc by being loaded).
set(CMAKE_LINK_LIBRARY_USING_wf_keep_needed "-Wl,--push-state,--no-as-needed" "<LIBRARY>" "-Wl,--pop-state")
set(CMAKE_LINK_LIBRARY_USING_wf_keep_needed_SUPPORTED TRUE)
