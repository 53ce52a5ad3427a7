# SPDX-License-Identifier: MIT
# chronel_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [MAIN library])
# One GoogleTest program; every test case becomes a CTest test. LABELS mark
# the suites that the ThreadSanitizer build runs ("tsan") and those that need
# the lab network ("lab"). MAIN replaces the entry point (a QApplication,
# chronel_testmain) with another, e.g. chronel_testmain_core.
#
# The target chronel_tsan_tests builds just the programs labelled "tsan", so
# the ThreadSanitizer build of the test command compiles no more than it runs.
#
# With -DCHRONEL_PCH=ON (the test command sets it) the programs on the Qt
# Widgets entry point share one precompiled header of GoogleTest and Qt,
# compiled once. A compiler cache needs its sloppiness to include
# pch_defines,time_macros to cache what uses it (scripts/test.sh sets that).
option(CHRONEL_PCH "Share one precompiled header of GoogleTest and Qt among the test programs" OFF)
add_custom_target(chronel_tsan_tests)

if(CHRONEL_PCH)
  add_library(chronel_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/TestPrecompiled.cpp)
  target_link_libraries(chronel_test_pch PRIVATE Qt6::Widgets GTest::gtest GTest::gmock)
  # Not QtTest: it takes a definition that differs from folder to folder.
  target_precompile_headers(chronel_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <QApplication> <QCoreApplication> <QObject> <QString> <QTimer> <QWidget>)
endif()

function(chronel_add_test)
  cmake_parse_arguments(T "" "NAME;MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_MAIN)
    set(T_MAIN chronel_testmain)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${T_MAIN} GTest::gtest GTest::gmock)
  if(CHRONEL_PCH AND T_MAIN STREQUAL "chronel_testmain")
    target_precompile_headers(${T_NAME} REUSE_FROM chronel_test_pch)
  endif()
  if("tsan" IN_LIST T_LABELS)
    add_dependencies(chronel_tsan_tests ${T_NAME})
  endif()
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
