# qmr_add_test(NAME name SOURCES ... LIBS ... [GTEST | GTEST_QT] [TIMEOUT seconds])
# Builds a test program and registers it with CTest. Every run gets the offscreen platform and a
# throwaway HOME and settings folder (see run-test.sh), so no test touches a real user's settings.
# GTEST links GoogleTest with its own main; GTEST_QT links a main that creates a QCoreApplication
# first, for tests that need Qt's event loop.
set(QMR_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-test.sh)
set(QMR_GTEST_QT_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/support/GTestQtMain.cpp)

function(qmr_add_test)
  cmake_parse_arguments(T "GTEST;GTEST_QT" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE qmr_options ${T_LIBS})
  if(T_GTEST)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main)
  elseif(T_GTEST_QT)
    if(NOT TARGET qmr_gtest_qt_main)
      add_library(qmr_gtest_qt_main STATIC ${QMR_GTEST_QT_MAIN})
      target_link_libraries(qmr_gtest_qt_main PUBLIC qmr_options Qt6::Core GTest::gtest)
    endif()
    target_link_libraries(${T_NAME} PRIVATE qmr_gtest_qt_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${QMR_TEST_RUNNER} $<TARGET_FILE:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
