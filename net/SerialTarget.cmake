# SPDX-License-Identifier: MIT
# The parser of the serial-line text the operator may type where a device
# address goes ("COM3", "/dev/ttyUSB0:9600").
add_library(chronel_serial_target STATIC SerialTarget.cpp)
target_include_directories(chronel_serial_target PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(chronel_serial_target PROPERTIES POSITION_INDEPENDENT_CODE ON)

if(CHRONEL_TESTS)
  chronel_add_test(NAME net_serial_target_tests
    SOURCES tests/SerialTargetTest.cpp
    LIBS chronel_serial_target)
endif()
