# qmr_add_test(NAME name SOURCES ... LIBS ... [GTEST])
# Builds a test program and registers it with CTest. Every run gets the offscreen platform and a
# throwaway HOME and settings folder (see run-test.sh), so no test touches a real user's settings.
set(QMR_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-test.sh)

function(qmr_add_test)
  cmake_parse_arguments(T "GTEST" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE qmr_options ${T_LIBS})
  if(T_GTEST)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${QMR_TEST_RUNNER} $<TARGET_FILE:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
