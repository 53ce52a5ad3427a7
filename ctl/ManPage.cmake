# SPDX-License-Identifier: MIT
# Writes chronelctl.1 with help2man: the main help (with the exit statuses,
# once), then one section with each command's help (without the notes every
# command's --help repeats), then examples, environment and related pages.
# Run as: cmake -DCTL= -DHELP2MAN= -DOUT= -DWORK= -P ManPage.cmake
set(include ${WORK}/chronelctl.h2m)
set(text "[COMMANDS]\n")
foreach(command adapters search show set reset apply doctor)
  execute_process(COMMAND ${CTL} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "chronelctl ${command} --help failed")
  endif()
  # The global options and the exit statuses are stated once, in the main help.
  string(FIND "${help}" "\nGlobal options (" common)
  if(common GREATER -1)
    string(SUBSTRING "${help}" 0 ${common} help)
  endif()
  string(REPLACE "\\" "\\\\" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}\n.fi\n")
endforeach()
string(APPEND text [=[
[EXAMPLES]
.nf
Find the devices on the segment of one interface, with their settings:
.RS
chronelctl search \-\-from eth0 \-\-details
.RE
Find devices behind a router, asking every address of a range:
.RS
chronelctl search \-\-sweep 198.19.1.0/24
.RE
Read one device, then give it a new address, a /24 mask and a gateway:
.RS
chronelctl show 198.18.0.10
chronelctl set 198.18.0.10 \-\-ip 198.18.0.50 \-\-mask 24 \-\-gateway 198.18.0.1 \-\-verify
.RE
Commission many devices from a plan, first saying what would change:
.RS
chronelctl apply plan.csv \-\-dry\-run
chronelctl apply plan.csv \-\-report result.json
.RE
Find out why a search finds nothing:
.RS
chronelctl doctor
.RE
.fi
[ENVIRONMENT]
.TP
.B NO_COLOR
When set (to anything), the table's status words are not coloured. Colour is
only ever used when standard output is a terminal; progress lines and the
search summary appear only when standard error is one. chronelctl reads no
other environment variable.
[SEE ALSO]
.BR Chronel (1),
.BR chronel\-device (1),
.BR ansible\-doc (1)
(ansible\-doc chronel.devices.chronel_device, and the collection's other modules)
]=])
file(WRITE ${include} "${text}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --include ${include}
          --name "find Chronel devices, read and change their network settings" -o ${OUT} ${CTL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
