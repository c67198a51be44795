# Small helpers shared by every folder's CMakeLists.txt.

# ky_sources(VAR DIR): every .cpp directly in DIR; new files join without editing the build.
function(ky_sources var dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()

# ky_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y): a GoogleTest executable registered with ctest.
find_package(GTest QUIET)
function(ky_add_gtest name)
  cmake_parse_arguments(G "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT GTest_FOUND)
    message(WARNING "GoogleTest not found: ${name} is not built")
    return()
  endif()
  add_executable(${name} ${G_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/unittests)
  target_link_libraries(${name} PRIVATE ${G_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# ky_pass_program(TARGET): a command-line pass. Each run of the chain starts six processes, and
# for small units the dynamic loader's work is a large share of the time, so the passes are linked
# statically unless a sanitizer (whose runtime must be loaded dynamically) is on. Their operator
# new takes small blocks from large pages (platform/pass_heap.cpp), except under a sanitizer,
# whose own allocator is what finds the faults.
function(ky_pass_program target)
  if(KY_STATIC_PASSES AND NOT KY_SANITIZE AND NOT KY_FUZZ)
    target_link_options(${target} PRIVATE -static)
  endif()
  if(NOT KY_SANITIZE AND NOT KY_FUZZ)
    target_link_libraries(${target} PRIVATE pass_heap)
  endif()
endfunction()
