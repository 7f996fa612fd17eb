# Runs one command line as a process and compares its standard output with a golden file.
# -DCOMMAND=<program;args...> -DENVIRONMENT=<VAR=value;...> -DGOLDEN=<file>
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${COMMAND}
                OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(NOT EXISTS "${GOLDEN}")
  message(FATAL_ERROR "missing golden file ${GOLDEN}")
endif()
file(READ "${GOLDEN}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "output of `${COMMAND}` differs from ${GOLDEN}:\n${actual}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "`${COMMAND}` exited with ${status}")
endif()
