# SPDX-License-Identifier: MIT
# chronelctl's tests: its parts on their own, the program on a pty, and the
# program across the lab network against chronel-device (root; label lab).
chronel_add_test(NAME ctl_tests
  SOURCES tests/PlanTest.cpp tests/OutputTest.cpp tests/ChangesTest.cpp tests/SearchTargetsTest.cpp
          tests/TerminalTextTest.cpp tests/DoctorChecksTest.cpp tests/ConflictsTest.cpp
  LIBS chronel_ctl_core)

# Devices sharing an address, which the simulator cannot play: only these tests use them.
add_library(chronel_ctl_claiming_devices STATIC tests/ClaimingDevices.cpp)
target_link_libraries(chronel_ctl_claiming_devices PUBLIC chronel_lab_support chronel_client)

chronel_add_test(NAME ctl_serial_tests
  SOURCES tests/CtlSerialTest.cpp
  LIBS chronel_ctl_runner chronel_lab_support chronel_posix_testing)
chronel_add_test(NAME ctl_lab_tests
  SOURCES tests/CtlLabTest.cpp tests/CtlApplyLabTest.cpp tests/CtlConflictLabTest.cpp tests/CtlDoctorLabTest.cpp
  LIBS chronel_ctl_runner chronel_ctl_claiming_devices chronel_lab_support chronel_posix_testing
  LABELS lab)
target_compile_definitions(ctl_lab_tests PRIVATE
  SMALL_RECEIVE_BUFFER_PATH="$<TARGET_FILE:chronel_small_receive_buffer>")
add_dependencies(ctl_lab_tests chronel_small_receive_buffer)
chronel_add_test(NAME ctl_usage_tests
  SOURCES tests/CtlUsageTest.cpp
  LIBS chronel_ctl_runner chronel_posix_testing)

# The README names the version of the JSON output's schema that --version names.
add_test(NAME ctl_json_schema_version_in_readme
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/testing/validate_json.py ${PROJECT_SOURCE_DIR}/docs/chronelctl-output.schema.json
          --readme ${PROJECT_SOURCE_DIR}/README.md)
# A stand-in for a machine whose receive-buffer cap is low, for the doctor's test.
add_library(chronel_small_receive_buffer MODULE tests/SmallReceiveBuffer.cpp)
target_link_libraries(chronel_small_receive_buffer PRIVATE ${CMAKE_DL_LIBS})
# The settings table's readers here: the test devices above answer every
# settings query, and the settings columns follow the table (no lab needed).
chronel_add_test(NAME ctl_settings_table_tests
  SOURCES tests/ClaimingDevicesTest.cpp tests/SettingsColumnsTest.cpp
  LIBS chronel_ctl_claiming_devices chronel_ctl_core)
