# korvelt-tool.exe under Wine: asked for help or given an unknown area,
# it shows its usage text and ends with exit code 2.
# -DWINE_RUN=... -DTOOL=...
foreach(args "--help" "nosuch")
  separate_arguments(argv UNIX_COMMAND "${args}")
  execute_process(COMMAND "${WINE_RUN}" "${TOOL}" ${argv}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "korvelt-tool '${args}': exit ${rc}, expected 2\n${out}${err}")
  endif()
  if(NOT err MATCHES "Aufruf: korvelt-tool BEREICH")
    message(FATAL_ERROR "korvelt-tool '${args}': no usage text\n${out}${err}")
  endif()
endforeach()
