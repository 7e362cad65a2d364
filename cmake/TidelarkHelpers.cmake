# tidelark_add_test(NAME [SERIAL] SOURCES... LIBS... [FIXTURES...] [PROPERTIES ...]): one GoogleTest
# executable, run under Wine by ctest; SERIAL runs its tests alone (for tests that need the focus or
# the screen to themselves); each of its tests requires the FIXTURES and gets the PROPERTIES.
include(GoogleTest)

# A test that needs the focus or the screen to itself runs alone.
set(TIDELARK_ALONE RUN_SERIAL TRUE)

# Wine's device enumerator deletes and writes anew, in the registry all test processes share, the
# list of each category it is asked for: the audio renderers, the codecs. The filter mapper asks
# for every category, so each graph builder, intelligent connect or Render of Wine's writes them,
# and one that reads them meanwhile finds a filter missing (a partial render, a blocked filter not
# found). Tests that enumerate filters take these lists one at a time.
set(TIDELARK_FILTER_LISTS RESOURCE_LOCK filter_lists)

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

# tidelark_test_headers(): the headers every test source reads (Windows with Winsock 2, COM,
# DirectShow's interfaces, the test framework, the standard library), precompiled once for all the
# tests: parsing them took most of a test source's time. Not <dshow.h>: its <windowsx.h> macros
# would rename the class library's members. The C library's declarations now come before
# <strsafe.h> (through <dshow.h>), so its renaming of them is off: STRSAFE_NO_DEPRECATE.
function(tidelark_test_headers)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/tidelark_test_headers.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled test headers' own source: empty.\n")
  add_library(tidelark_test_headers STATIC ${source})
  target_link_libraries(tidelark_test_headers PRIVATE gtest)
  target_compile_definitions(tidelark_test_headers PRIVATE STRSAFE_NO_DEPRECATE)
  target_precompile_headers(tidelark_test_headers PRIVATE
    <winsock2.h> <windows.h> <objbase.h> <strmif.h> <gtest/gtest.h>
    <algorithm> <atomic> <cstdio> <cstring> <functional> <memory> <string> <vector>)
endfunction()

# The sources of a test that start from the precompiled headers: its tests (*_test.cpp), which
# read the test framework anyway. The framework brings <iostream>, and its static set-up in the
# object of a support source (the loopback HTTP server) changed what two of the media pane's
# playing tests saw: the video stood still and a stream stalled. So the support sources keep the
# objects they had.
function(tidelark_use_test_headers target)
  target_precompile_headers(${target} REUSE_FROM tidelark_test_headers)
  target_compile_definitions(${target} PRIVATE STRSAFE_NO_DEPRECATE)
  foreach(source ${ARGN})
    if(NOT source MATCHES "_test\\.cpp$")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

function(tidelark_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;FIXTURES;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tidelark_use_test_headers(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_compile_definitions(${name} PRIVATE
    TIDELARK_FIXTURES="Z:${PROJECT_SOURCE_DIR}/tests/fixtures"
    TIDELARK_CORPORA="Z:${TIDELARK_CORPORA_DIR}")
  # Discovery runs the .exe under Wine at test time, not at build time, so a build
  # never waits on a Wine prefix.
  set(place)
  if(T_SERIAL)
    set(place ${TIDELARK_ALONE})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ${place} SKIP_REGULAR_EXPRESSION "${TIDELARK_SKIP_PATTERN}"
      ${T_PROPERTIES})
  # Discovery hands its properties on word by word, which would split a list of fixtures: ctest
  # sets them on the discovered tests instead.
  if(T_FIXTURES)
    tidelark_discovered_test_properties(${name} fixtures "\${${name}_TESTS}"
      "FIXTURES_REQUIRED \"${T_FIXTURES}\"")
  endif()
endfunction()

# tidelark_discovered_test_properties(EXE LABEL TESTS PROPERTIES): properties (as they would be
# written after PROPERTIES) for tests of a GoogleTest executable, which ctest discovers only when
# it runs.
function(tidelark_discovered_test_properties exe label tests properties)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_${label}.cmake)
  file(WRITE ${include_file} "set_tests_properties(${tests} PROPERTIES ${properties})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tidelark_media_fixtures_folder(FAMILY VAR): where a family's media fixtures are made, for the
# tests of other folders that read them.
function(tidelark_media_fixtures_folder family out)
  set(${out} ${CMAKE_BINARY_DIR}/media-fixtures/${family} PARENT_SCOPE)
endfunction()

# tidelark_media_fixtures(FAMILY SCRIPT [ARGS...]): the one route of media fixtures. ctest runs
# SCRIPT (a Python writer on tests/support/mediafixtures.py) with the folder
# <build>/media-fixtures/FAMILY and then ARGS as the test "MediaFixtures.FAMILY", set up for the
# fixture "FAMILY_fixtures"; each test that reads them takes PROPERTIES FIXTURES_REQUIRED
# FAMILY_fixtures and finds the folder in MEDIA_FIXTURES_DIR_FAMILY (tests of other folders through
# tidelark_media_fixtures_folder).
function(tidelark_media_fixtures family script)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  tidelark_media_fixtures_folder(${family} dir)
  add_test(NAME MediaFixtures.${family} COMMAND ${Python3_EXECUTABLE} ${script} ${dir} ${ARGN})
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
