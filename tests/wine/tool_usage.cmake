# korvelt-tool.exe under Wine: help and version on standard output with exit
# code 0; an unknown area or a missing argument gives the usage on standard
# error and exit code 2; a path is named as it was typed (a Windows path).
# -DWINE_RUN=... -DTOOL=... -DVERSION=...
function(expect args code stream pattern)
  separate_arguments(argv UNIX_COMMAND "${args}")
  execute_process(COMMAND "${WINE_RUN}" "${TOOL}" ${argv}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${code})
    message(FATAL_ERROR "korvelt-tool '${args}': exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  if(NOT ${stream} MATCHES "${pattern}")
    message(FATAL_ERROR "korvelt-tool '${args}': '${pattern}' not on ${stream}\n--- out:\n${out}--- err:\n${err}")
  endif()
endfunction()

expect("--help" 0 out "^Aufruf: korvelt-tool \\[--verbose\\] BEREICH BEFEHL")
expect("-h" 0 out "Rückgabewert: 0 erledigt")
expect("--version" 0 out "^korvelt-tool ${VERSION}\r?\n$")
expect("backup make --help" 0 out "--number N +die Nummer der neuen Sicherung")
expect("nosuch" 2 err "unbekannter Bereich 'nosuch'.*Aufruf: korvelt-tool")
expect("backup list" 2 err "^Aufruf: korvelt-tool backup list SICHERUNGSORDNER")
expect("backup list C:\\\\korvelt-fehlt" 1 err "Ordner C:\\\\korvelt-fehlt fehlt \\(Fehler 3\\)")
expect("backup list korvelt-fehlt\\\\unten" 1 err "Ordner korvelt-fehlt\\\\unten fehlt \\(Fehler 3\\)")
