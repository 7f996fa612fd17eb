# Runs one command line as a process and compares its standard output with a golden file.
# -DCOMMAND=<program;args...> -DENVIRONMENT=<VAR=value;...> -DGOLDEN=<file>
# -DSHOWN_AS=<name>: the program's path in its output reads as this name, the one the README shows.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${COMMAND}
                OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(SHOWN_AS)
  list(GET COMMAND 0 program)
  string(REPLACE "${program}" "${SHOWN_AS}" actual "${actual}")
endif()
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
