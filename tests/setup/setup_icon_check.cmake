# The icon in the repository is what the icon generator draws today:
# cmake -DGEN=korvelt-setup-icon -DOUT=new.ico -DREF=setup/app/setup.ico -P setup_icon_check.cmake
execute_process(COMMAND ${GEN} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the icon generator failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${REF} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "setup/app/setup.ico is not the generator's output: run korvelt-setup-icon setup/app/setup.ico and commit it")
endif()
file(SIZE ${OUT} size)
message(STATUS "setup.ico: ${size} bytes, as drawn")
