# tidelark_add_test(NAME [SERIAL] SOURCES... LIBS... [FIXTURES...] [PROPERTIES ...]): one GoogleTest
# executable, run under Wine by ctest; SERIAL runs its tests alone (for tests that need the focus or
# the screen to themselves); each of its tests requires the FIXTURES and gets the PROPERTIES.
include(GoogleTest)

# The shared data (real-world corpora under corpora/) lies beside the checkout unless told otherwise.
get_filename_component(TIDELARK_SHARED_DEFAULT "${PROJECT_SOURCE_DIR}/../shared" ABSOLUTE)
set(TIDELARK_SHARED_DIR "${TIDELARK_SHARED_DEFAULT}" CACHE PATH
  "Folder of the shared test data; its corpora/ holds the real-world feeds, subtitles and media")
set(TIDELARK_CORPORA_DIR "${TIDELARK_SHARED_DIR}/corpora")
if(NOT IS_DIRECTORY "${TIDELARK_CORPORA_DIR}")
  message(STATUS "No corpora in ${TIDELARK_CORPORA_DIR}: the corpus tests will report themselves skipped")
endif()

# What a test prints when it skips itself (GTEST_SKIP, or a driver whose corpus is absent), so
# that ctest counts it as skipped rather than passed.
set(TIDELARK_SKIP_PATTERN "\\[  SKIPPED \\]")

function(tidelark_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;FIXTURES;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_compile_definitions(${name} PRIVATE
    TIDELARK_FIXTURES="Z:${PROJECT_SOURCE_DIR}/tests/fixtures"
    TIDELARK_CORPORA="Z:${TIDELARK_CORPORA_DIR}")
  # Discovery runs the .exe under Wine at test time, not at build time, so a build
  # never waits on a Wine prefix.
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 RUN_SERIAL ${serial} SKIP_REGULAR_EXPRESSION "${TIDELARK_SKIP_PATTERN}"
      ${T_PROPERTIES})
  # Discovery hands its properties on word by word, which would split a list of fixtures: ctest
  # sets them on the discovered tests instead.
  if(T_FIXTURES)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_fixtures.cmake)
    file(WRITE ${include_file}
      "set_tests_properties(\${${name}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${T_FIXTURES}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
endfunction()

# tidelark_media_fixtures_folder(FAMILY VAR): where a family's media fixtures are made, for the
# tests of other folders that read them.
function(tidelark_media_fixtures_folder family out)
  set(${out} ${CMAKE_BINARY_DIR}/media-fixtures/${family} PARENT_SCOPE)
endfunction()

# tidelark_media_fixtures(FAMILY SCRIPT): the one route of media fixtures. ctest runs SCRIPT (a
# Python writer on tests/support/mediafixtures.py) into <build>/media-fixtures/FAMILY as the test
# "MediaFixtures.FAMILY", set up for the fixture "FAMILY_fixtures"; each test that reads them takes
# PROPERTIES FIXTURES_REQUIRED FAMILY_fixtures and finds the folder in MEDIA_FIXTURES_DIR_FAMILY.
function(tidelark_media_fixtures family script)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  tidelark_media_fixtures_folder(${family} dir)
  add_test(NAME MediaFixtures.${family} COMMAND ${Python3_EXECUTABLE} ${script} ${dir})
  set_tests_properties(MediaFixtures.${family} PROPERTIES FIXTURES_SETUP ${family}_fixtures TIMEOUT 300)
  set(MEDIA_FIXTURES_DIR_${family} ${dir} PARENT_SCOPE)
endfunction()

# Which way the libraries may link, checked once every folder is configured
# (tidelark_refuse_links in the top CMakeLists.txt): the configure fails when a library or program
# made below FROM links, however deep, a library made below one of the TO folders and not below an
# EXCEPT folder. Folders are relative to the top of the project.
function(tidelark_refuse_links)
  cmake_parse_arguments(R "" "FROM;WHY" "TO;EXCEPT" ${ARGN})
  tidelark_folder_targets(${PROJECT_SOURCE_DIR}/${R_FROM} from_targets)
  foreach(target ${from_targets})
    tidelark_linked_targets(${target} reached)
    foreach(linked ${reached})
      get_target_property(linked_dir ${linked} SOURCE_DIR)
      tidelark_is_under(${linked_dir} "${R_TO}" forbidden)
      tidelark_is_under(${linked_dir} "${R_EXCEPT}" excepted)
      if(forbidden AND NOT excepted)
        message(FATAL_ERROR "${target} links ${linked}: ${R_WHY}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The targets made in a folder and the folders below it.
function(tidelark_folder_targets dir out)
  get_directory_property(found DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tidelark_folder_targets(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The project's own targets that a target links, directly or through others.
function(tidelark_linked_targets target out)
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  while(pending)
    list(POP_FRONT pending current)
    if(TARGET ${current} AND NOT current IN_LIST seen)
      get_target_property(imported ${current} IMPORTED)
      if(NOT imported)
        list(APPEND seen ${current})
        get_target_property(links ${current} LINK_LIBRARIES)
        if(links)
          list(APPEND pending ${links})
        endif()
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Whether dir lies in one of the folders (relative to the top of the project).
function(tidelark_is_under dir folders out)
  set(result FALSE)
  foreach(folder ${folders})
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/${folder}/" at)
    if(at EQUAL 0)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
