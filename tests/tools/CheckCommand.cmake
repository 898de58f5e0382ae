# cmake "-DCOMMAND=<program>;<arg>..." -DEXPECT_STATUS=<n> [-DEXPECT_OUTPUT=<regex>] [-DEXPECT_ERROR=<regex>]
#       [-DINPUT=<file>] -P CheckCommand.cmake
# Runs the command (its standard input read from INPUT, when given) and fails unless it exits with the
# status and its standard output (and error) match.
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED INPUT)
  set(INPUT /dev/null)
endif()
execute_process(COMMAND ${COMMAND} INPUT_FILE ${INPUT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
  TIMEOUT 240)
message("${out}${err}")
if(NOT status STREQUAL "${EXPECT_STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_STATUS}")
endif()
if(DEFINED EXPECT_OUTPUT AND NOT out MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "the output does not match \"${EXPECT_OUTPUT}\"")
endif()
if(DEFINED EXPECT_ERROR AND NOT err MATCHES "${EXPECT_ERROR}")
  message(FATAL_ERROR "the error output does not match \"${EXPECT_ERROR}\"")
endif()
