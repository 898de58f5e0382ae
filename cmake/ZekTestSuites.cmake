# One CTest entry per GoogleTest suite: a suite's cases run in one process, which saves the start of
# a sanitized program per case. The suites are listed after each build of the program, as
# gtest_discover_tests lists cases. A failing entry prints only the failing cases (--gtest_brief).
#   zek_add_test_suites(<target> [DISPLAY_SUITES <regex>] [PROPERTIES <name> <value> ...])
# Suites matching DISPLAY_SUITES map windows on the shared X display, where they would cover the
# windows that other tests aim input at: they, and the whole program, hold the x-display lock.
# Programs whose cases need a process of their own (a shared X display) keep gtest_discover_tests.
# Besides, each program runs whole in one entry, its cases in a new order each time. The entries of
# suites and cases carry the label "suite": test.sh leaves them out (-LE suite), as the whole runs
# cover them; `ctest -L suite -R <name>` runs one alone.
set(ZEK_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# The entry <target>.WholeShuffled: the whole program in one process, its suites and cases in a
# new random order each run (--gtest_shuffle; the output starts with the seed, and
# --gtest_random_seed=<seed> repeats the order), so that a case that leans on what another left
# behind, or on running first, fails.
#   zek_add_whole_program_test(<target> [PROPERTIES <name> <value> ...])
# The entries start in the order of their COST, highest first: whole runs before any other entry,
# those that hold the X display first of all (they run one after another, so together they are the
# longest run), then the others by their seconds on CI (ZEK_TEST_SECONDS, <target>=<seconds> of the
# longer ones), so that no long run starts late and leaves the other core idle at the end.
function(zek_add_whole_program_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_test(NAME ${target}.WholeShuffled COMMAND ${target} --gtest_shuffle --gtest_brief=1
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(cost 1000)
  foreach(entry IN LISTS ZEK_TEST_SECONDS)
    if(entry MATCHES "^${target}=([0-9]+)$")
      math(EXPR cost "${cost} + ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if("x-display" IN_LIST arg_PROPERTIES)
    math(EXPR cost "${cost} + 1000")
  endif()
  # Given a time limit of its own.
  set_tests_properties(${target}.WholeShuffled PROPERTIES LABELS whole COST ${cost} TIMEOUT 900 ${arg_PROPERTIES})
endfunction()

function(zek_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISPLAY_SUITES" "PROPERTIES")
  set(whole ${arg_PROPERTIES})
  if(arg_DISPLAY_SUITES)
    list(APPEND whole RESOURCE_LOCK x-display)
  endif()
  zek_add_whole_program_test(${target} PROPERTIES ${whole})
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DOUTPUT=${listed}
            -DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} "-DDISPLAY_SUITES=${arg_DISPLAY_SUITES}"
            -P ${ZEK_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${listed}
    VERBATIM)
  set(properties "")
  if(arg_PROPERTIES)
    set(properties "  if(zekSuites)\n    set_tests_properties(\${zekSuites} PROPERTIES")
    foreach(value IN LISTS arg_PROPERTIES)
      string(APPEND properties " [==[${value}]==]")
    endforeach()
    string(APPEND properties ")\n  endif()\n")
  endif()
  file(WRITE ${include}
    "if(EXISTS [==[${listed}]==])\n"
    "  include([==[${listed}]==])\n"
    "${properties}"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# Script mode: writes the add_test calls of PROGRAM's suites to OUTPUT.
if(CMAKE_SCRIPT_MODE_FILE AND PROGRAM)
  cmake_minimum_required(VERSION 3.20)
  execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                  RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
  endif()
  # Suite lines start at the margin ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), case lines
  # are indented; the comments of parameters go first, as they may hold any character.
  string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "set(zekSuites)\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] LABELS suite)\n"
        "list(APPEND zekSuites [==[${suite}]==])\n")
      if(DISPLAY_SUITES AND suite MATCHES "${DISPLAY_SUITES}")
        string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES RESOURCE_LOCK x-display)\n")
      endif()
    endif()
  endforeach()
  file(WRITE ${OUTPUT} "${script}")
endif()
