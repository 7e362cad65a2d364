# tidelark_add_test(NAME SOURCES... LIBS...): one GoogleTest executable, run under Wine by ctest.
include(GoogleTest)

function(tidelark_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_compile_definitions(${name} PRIVATE
    TIDELARK_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # Discovery runs the .exe under Wine at test time, not at build time, so a build
  # never waits on a Wine prefix.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()
