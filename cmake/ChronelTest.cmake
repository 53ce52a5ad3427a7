# SPDX-License-Identifier: MIT
# chronel_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest program; every test case becomes a CTest test. LABELS mark
# the suites that the ThreadSanitizer build runs ("tsan") and those that need
# the lab network ("lab").
function(chronel_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} chronel_testmain GTest::gtest GTest::gmock)
  set(properties
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CHRONEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};CHRONEL_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
