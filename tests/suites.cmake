# Run after a test program is built: asks it for its tests (--gtest_list_tests) and writes one
# CTest entry per test suite, "<folder>.<suite>", each running that suite alone. The entries then
# run side by side, and none takes long, where one entry for the whole program ran the suites
# one after another. A suite named in BY_TEST (names joined by ",") gets one entry per test
# instead, "<folder>.<suite>.<test>": a suite whose tests together run near a minute. A suite
# instantiated under a prefix ("openbox/SmallScreens") is named by its own name there.
# A suite named in SCREENS runs again on each screen size given for it, each test an entry of its
# own with VQ_SCREEN set, "<folder>.<suite>.<size>[.<prefix>].<test>": SCREENS holds
# "<suite>=<size>,<size>" groups joined by "|" ("SmallScreens=1024x600,1366x768|Other=800x600").
#
#   cmake -D PROGRAM=<test program> -D FOLDER=<tests folder> -D WORKDIR=<folder to run in>
#         -D OUT=<entries file> [-D BY_TEST=<suite>,<suite>...] [-D SCREENS=<groups>] -P suites.cmake
cmake_minimum_required(VERSION 3.20)

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# The listing: a line "Suite." (a parameterised suite "Prefix/Suite.", with a comment after it)
# starts each suite, and its tests follow on indented lines (a parameterised test "Test/0",
# with a comment after it).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" by_test "${BY_TEST}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
  elseif(suite AND line MATCHES "^  ([^ #][^ ]*)")
    list(APPEND "tests_${suite}" "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
if(NOT suites)
  message(FATAL_ERROR "${PROGRAM} lists no tests")
endif()

set(entries "")
# An entry; `screen` ("" for none) is the size of the screen its desktop starts with.
function(add_entry name filter screen)
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(screen)
    string(APPEND environment ";VQ_SCREEN=${screen}")
  endif()
  string(APPEND entries
    "add_test([=[${name}]=] [==[${PROGRAM}]==] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES ENVIRONMENT \"${environment}\"\n"
    "  WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
  set(entries "${entries}" PARENT_SCOPE)
endfunction()
# The screen sizes of each suite named in SCREENS.
string(REPLACE "|" ";" screen_groups "${SCREENS}")
foreach(group IN LISTS screen_groups)
  if(group MATCHES "^([^=]+)=(.+)$")
    string(REPLACE "," ";" "screens_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endif()
endforeach()
foreach(suite IN LISTS suites)
  # A suite instantiated under a prefix: "openbox/SmallScreens".
  set(own "${suite}")
  set(prefix "")
  if(suite MATCHES "^([^/]+)/([^/]+)$")
    set(prefix ".${CMAKE_MATCH_1}")
    set(own "${CMAKE_MATCH_2}")
  endif()
  if(suite IN_LIST by_test OR own IN_LIST by_test)
    foreach(test IN LISTS "tests_${suite}")
      add_entry("${FOLDER}.${suite}.${test}" "${suite}.${test}" "")
    endforeach()
  else()
    add_entry("${FOLDER}.${suite}" "${suite}.*" "")
  endif()
  foreach(screen IN LISTS "screens_${own}")
    foreach(test IN LISTS "tests_${suite}")
      add_entry("${FOLDER}.${own}.${screen}${prefix}.${test}" "${suite}.${test}" "${screen}")
    endforeach()
  endforeach()
endforeach()
# Written only when it changed, so that ctest reads what the last build listed.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL entries)
  file(WRITE "${OUT}" "${entries}")
endif()
