# SPDX-License-Identifier: MIT
# Tests across the lab network; they need root and skip without it.
chronel_add_test(NAME lab_simulator_tests
  SOURCES LabSimulatorTest.cpp
  LIBS chronel_lab_support chronel_protocol
  LABELS lab)
chronel_add_test(NAME lab_search_tests
  SOURCES LabSearchTest.cpp
  LIBS chronel_lab_support chronel_transport chronel_protocol
  LABELS lab)
chronel_add_test(NAME lab_impairment_tests
  SOURCES LabImpairmentTest.cpp
  LIBS chronel_lab_support
  LABELS lab)
# chronelctl past the local segment (--subnet, --sweep, --repeat; show, set,
# reset and apply across routers) in the routed lab.
add_test(NAME lab_routed_tests COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/routed_test.sh $<TARGET_FILE:chronelctl>)
set_tests_properties(lab_routed_tests PROPERTIES LABELS lab SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT CHRONEL_DEVICE_BIN=$<TARGET_FILE:chronel-device>)
# ansible-playbook drives three sites through their sshd jump hosts with the
# collection chronel.devices (ansible/); about five minutes (one list task per
# site; a task per device took twenty-five). Labelled "fleet" too:
# the test command runs it once, in the normal build (see scripts/test.sh).
add_test(NAME lab_fleet_tests COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/fleet/fleet_test.py
  --chronelctl $<TARGET_FILE:chronelctl> --device $<TARGET_FILE:chronel-device>)
set_tests_properties(lab_fleet_tests PROPERTIES LABELS "lab;fleet" SKIP_RETURN_CODE 77 TIMEOUT 900)
# The example plan the chronel package ships (debian/examples) matches every
# device of a three-device lab, as its comment promises.
add_test(NAME lab_example_plan COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lab.sh run --devices 3 --
  $<TARGET_FILE:chronelctl> apply --dry-run ${PROJECT_SOURCE_DIR}/debian/examples/plan.csv)
set_tests_properties(lab_example_plan PROPERTIES LABELS lab SKIP_RETURN_CODE 77 TIMEOUT 60
  ENVIRONMENT CHRONEL_DEVICE_BIN=$<TARGET_FILE:chronel-device>)
