# SPDX-License-Identifier: MIT
# The simulator's tests: replies and faults on the command layer directly,
# then the program itself over 127.0.0.1 and on a pty.
chronel_add_test(NAME device_simulator_tests
  SOURCES
    tests/CommandHandlerTest.cpp
    tests/FaultsTest.cpp
    tests/OptionsTest.cpp
    tests/RestartTest.cpp
    tests/ProgramTest.cpp
  LIBS chronel_device_core chronel_lab_support chronel_posix_testing)

# A lab re-addressed by chronelctl apply: the devices restart onto their new
# addresses (root; label lab).
chronel_add_test(NAME device_lab_tests
  SOURCES tests/ReaddressingLabTest.cpp
  LIBS chronel_ctl_runner chronel_lab_support
  LABELS lab)
add_dependencies(device_lab_tests chronel-device)
