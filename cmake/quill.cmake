# Build conventions shared by every directory of the tree.

find_package(PkgConfig REQUIRED)

set(QUILL_WARNINGS -Wall -Wextra)
if(QUILL_WERROR)
  list(APPEND QUILL_WARNINGS -Werror)
endif()

# Our libraries never rely on interposing their own symbols, so calls inside
# a library may bind directly (and inline) as they would in a static build.
add_compile_options(-fno-semantic-interposition)

# The fuzz build: clang, every library instrumented for libFuzzer's coverage
# and checked by AddressSanitizer and UndefinedBehaviorSanitizer.
# -fno-sanitize=function: clang 14 cannot emit that check's prologue data
# beside the coverage sections of a coroutine ("Cannot represent a difference
# across sections"), and it only checks calls through mistyped function
# pointers, which C++ code here never makes.
if(QUILL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILL_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUILL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# quill_module(<name> [DEPS <targets or libraries>...] [ONLY <regex>] [EXCLUDE <regex>])
#
# Declares the library of the current directory: quill_<name>, built from every
# .cpp below it except the *_test.cpp files, which make up quill_<name>_tests.
# A directory with headers only becomes an INTERFACE library. ONLY and EXCLUDE
# filter the files (sources and tests alike) by their full path, for the rare
# directory that holds two libraries on different layers.
function(quill_module name)
  cmake_parse_arguments(Q "" "ONLY;EXCLUDE" "DEPS;TEST_DEPS" ${ARGN})
  set(target quill_${name})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(Q_ONLY)
    list(FILTER all_sources INCLUDE REGEX "${Q_ONLY}")
  endif()
  if(Q_EXCLUDE)
    list(FILTER all_sources EXCLUDE REGEX "${Q_EXCLUDE}")
  endif()
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")

  if(sources)
    # Shared, so that the type registrations each library makes at load time
    # are never dropped by the linker.
    add_library(${target} SHARED ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
    target_compile_options(${target} PRIVATE ${QUILL_WARNINGS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${Q_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QUILL_LIBS ${target})

  if(QUILL_TESTS AND tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${Q_TEST_DEPS}
                          GTest::gmock GTest::gtest_main)
    target_compile_options(${target}_tests PRIVATE ${QUILL_WARNINGS})
    target_compile_definitions(${target}_tests PRIVATE
                               QUILL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               QUILL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
endfunction()
