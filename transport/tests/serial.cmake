# SPDX-License-Identifier: MIT
# The serial transport's tests: pty pairs play the far end of the line, and a
# driver that fails chosen operations plays a misbehaving port.
chronel_add_test(NAME transport_serial_tests
  SOURCES tests/SerialPortSetupTest.cpp tests/SerialPortMonitorTest.cpp tests/SerialPortWriteTest.cpp
    tests/SerialPortNamesTest.cpp tests/SerialPortHangUpTest.cpp
  LIBS chronel_transport chronel_comm_testing
  LABELS "tsan")
