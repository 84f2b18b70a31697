# SPDX-License-Identifier: MIT
# Runs a command that must fail with a message: cmake "-DCOMMAND=program arguments..."
#   -DMESSAGE=regex -P expect_failure.cmake
separate_arguments(command UNIX_COMMAND "${COMMAND}")
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "succeeded, though it should have failed: ${COMMAND}\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${MESSAGE}")
  message(FATAL_ERROR "failed (${result}) without saying \"${MESSAGE}\": ${COMMAND}\n${out}${err}")
endif()
