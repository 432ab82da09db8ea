# Warnings and sanitizers for the project's own targets. Third-party headers
# (Qt, GoogleTest) come in as system includes, so they never trip -Werror.

add_library(gf_options INTERFACE)
target_compile_options(gf_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
if(GF_WERROR)
  target_compile_options(gf_options INTERFACE -Werror)
endif()

if(GF_SANITIZE)
  set(GF_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(gf_options INTERFACE ${GF_SANITIZER_FLAGS})
  target_link_options(gf_options INTERFACE ${GF_SANITIZER_FLAGS})
endif()

if(GF_TESTS)
  # gf_add_test(NAME SOURCES ... LIBS ... [LABELS ...]): one GoogleTest binary, registered with ctest.
  find_package(GTest REQUIRED)
  include(GoogleTest)
  function(gf_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE gf_options ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
      GF_FIXTURES_DIR="${GF_FIXTURES_DIR}"
      GF_BINARY_DIR="${CMAKE_BINARY_DIR}"
      GF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  endfunction()
endif()
