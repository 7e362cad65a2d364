# tidelark_add_test(NAME [SERIAL] SOURCES... LIBS...): one GoogleTest executable, run under Wine by
# ctest; SERIAL runs its tests alone (for tests that need the focus or the screen to themselves).
include(GoogleTest)

# The shared data (real-world corpora) lies beside the checkout.
get_filename_component(TIDELARK_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" ABSOLUTE)

function(tidelark_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_compile_definitions(${name} PRIVATE
    TIDELARK_FIXTURES="Z:${PROJECT_SOURCE_DIR}/tests/fixtures"
    TIDELARK_CORPORA="Z:${TIDELARK_SHARED_DIR}/corpora")
  # Discovery runs the .exe under Wine at test time, not at build time, so a build
  # never waits on a Wine prefix.
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 RUN_SERIAL ${serial})
endfunction()
