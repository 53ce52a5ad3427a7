# chronel_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [MAIN library])
# One GoogleTest program; every test case becomes a CTest test. LABELS mark
# the suites that the ThreadSanitizer build runs ("tsan") and those that need
# the lab network ("lab"). MAIN replaces the entry point (a QApplication,
# chronel_testmain) with another, e.g. chronel_testmain_core.
function(chronel_add_test)
  cmake_parse_arguments(T "" "NAME;MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_MAIN)
    set(T_MAIN chronel_testmain)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${T_MAIN} GTest::gtest GTest::gmock)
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
