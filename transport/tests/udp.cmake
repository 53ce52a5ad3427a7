# SPDX-License-Identifier: MIT
# CUDPComm over real loopback sockets (127.0.0.1 only); threaded, so it also
# runs under ThreadSanitizer.
chronel_add_test(NAME udp_comm_tests
  SOURCES tests/UdpCommTest.cpp
  LIBS chronel_transport
  LABELS "tsan")
