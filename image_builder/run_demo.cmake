# Runs the cutter on demo.d88 in DIR and shows what it wrote to standard
# output and standard error, in the order it wrote it. Its two Japanese
# messages are Shift_JIS bytes, which a UTF-8 terminal would garble, so they
# are shown through iconv when it is there; the bytes kept in LOG, and the
# files cut, are the program's own.
execute_process(COMMAND ${CUTTER} demo.d88
  WORKING_DIRECTORY ${DIR}
  OUTPUT_FILE ${LOG} ERROR_FILE ${LOG}
  RESULT_VARIABLE status)
set(shown 1)
if(ICONV)
  message("The cutter's messages, Shift_JIS shown as UTF-8 by iconv:")
  execute_process(COMMAND ${ICONV} -f SHIFT_JIS -t UTF-8 INPUT_FILE ${LOG} RESULT_VARIABLE shown)
endif()
if(NOT shown EQUAL 0)
  message("The cutter's messages (the Japanese ones are Shift_JIS):")
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${LOG})
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the cutter exited with status ${status}")
endif()
