# SPDX-License-Identifier: MIT
# Writes chronelctl.1 with help2man: the main help, then one section with
# each command's help. Run as: cmake -DCTL= -DHELP2MAN= -DOUT= -DWORK= -P ManPage.cmake
set(include ${WORK}/chronelctl.h2m)
set(text "[COMMANDS]\n")
foreach(command adapters search show set reset apply doctor)
  execute_process(COMMAND ${CTL} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "chronelctl ${command} --help failed")
  endif()
  string(REPLACE "\\" "\\\\" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}\n.fi\n")
endforeach()
file(WRITE ${include} "${text}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --include ${include}
          --name "find Chronel devices, read and change their network settings" -o ${OUT} ${CTL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
