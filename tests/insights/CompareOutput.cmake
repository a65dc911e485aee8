# Runs a program and compares its standard output with an expected file, line by line.
#   cmake -DPROGRAM=... -DARGS="a;b" -DEXPECTED=file -P CompareOutput.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}:\n${errors}\n${actual}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}\n--- actual\n${actual}--- expected\n${expected}")
endif()
