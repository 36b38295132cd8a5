# korvelt-tool.exe on a Windows console whose code page is 850 (a German
# one): console-capture runs it on a console of its own and reads the
# screen back. Every umlaut must read right there, on standard output and
# on standard error alike; written as UTF-8 bytes they would show as "Ã¼".
# -DWINE_RUN=... -DCAPTURE=... -DTOOL=...
string(REPLACE "/" "\\" tool_windows "Z:${TOOL}")
function(expect args code pattern)
  separate_arguments(argv UNIX_COMMAND "${args}")
  execute_process(COMMAND "${WINE_RUN}" "${CAPTURE}" "${tool_windows}" ${argv}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE screen ERROR_VARIABLE err)
  if(NOT rc EQUAL ${code})
    message(FATAL_ERROR "korvelt-tool '${args}' on a console: exit ${rc}, expected ${code}\n${screen}${err}")
  endif()
  if(NOT screen MATCHES "${pattern}")
    message(FATAL_ERROR "korvelt-tool '${args}': '${pattern}' not on the console\n--- screen:\n${screen}--- err:\n${err}")
  endif()
  if(screen MATCHES "Ã")
    message(FATAL_ERROR "korvelt-tool '${args}': UTF-8 bytes on the console\n${screen}")
  endif()
endfunction()

expect("--help" 0 "Rückgabewert: 0 erledigt; 1 Fehler gefunden \\(die Prüfbefehle")
expect("nosuch" 2 "unbekannter Bereich 'nosuch'.*Rückgabewert")
expect("backup make --help" 0 "eine vorhandene Sicherung dieser Nummer ersetzen")
