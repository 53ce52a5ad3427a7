# SPDX-License-Identifier: MIT
# The simulator's tests: replies and faults on the command layer directly,
# then the program itself over 127.0.0.1 and on a pty.
chronel_add_test(NAME device_simulator_tests
  SOURCES
    tests/CommandHandlerTest.cpp
    tests/FaultsTest.cpp
    tests/OptionsTest.cpp
    tests/ProgramTest.cpp
  LIBS chronel_device_core chronel_lab_support chronel_comm_testing)
