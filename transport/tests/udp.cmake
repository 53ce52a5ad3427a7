# SPDX-License-Identifier: MIT
# CUDPComm over real loopback sockets (127.0.0.1 only); threaded, so it also
# runs under ThreadSanitizer.
chronel_add_test(NAME udp_comm_tests
  SOURCES tests/UdpCommTest.cpp tests/DatagramQueueTest.cpp
  LIBS chronel_transport
  LABELS "tsan")

# A consumer with QCoreApplication's event loop only, no Qt GUI or Widgets:
# notifications reach it all the same.
chronel_add_test(NAME udp_core_loop_tests
  SOURCES tests/UdpCoreLoopTest.cpp
  LIBS chronel_transport
  MAIN chronel_testmain_core
  LABELS "tsan")
