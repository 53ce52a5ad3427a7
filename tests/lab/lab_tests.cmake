# SPDX-License-Identifier: MIT
# Tests across the lab network; they need root and skip without it.
chronel_add_test(NAME lab_simulator_tests
  SOURCES LabSimulatorTest.cpp
  LIBS chronel_lab_support chronel_frame
  LABELS lab)
chronel_add_test(NAME lab_search_tests
  SOURCES LabSearchTest.cpp
  LIBS chronel_lab_support chronel_transport chronel_frame
  LABELS lab)
