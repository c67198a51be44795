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
#
# A short run touches a few hundred functions scattered over a megabyte of code and data, and
# each 64 KB window of the program it touches is a page fault, tens of microseconds each on the
# machines the chain is measured on. Where lld is there, a pass that has a list in cmake/order/
# (the functions and variables a small unit's run touches, written by
# bench/chain/order_passes.py) is linked with them placed first: 10 to 15 faults less a run.
# A name the program no longer has is passed over; a stale list only costs speed.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KY_HAVE_LLD)
function(ky_pass_program target)
  if(KY_STATIC_PASSES AND NOT KY_SANITIZE AND NOT KY_FUZZ)
    target_link_options(${target} PRIVATE -static)
    set(order ${PROJECT_SOURCE_DIR}/cmake/order/${target}.txt)
    if(KY_HAVE_LLD AND EXISTS ${order})
      target_link_options(${target} PRIVATE -fuse-ld=lld
        -Wl,--symbol-ordering-file=${order} -Wl,--no-warn-symbol-ordering)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
    endif()
  endif()
  if(NOT KY_SANITIZE AND NOT KY_FUZZ)
    target_link_libraries(${target} PRIVATE pass_heap)
  endif()
endfunction()
