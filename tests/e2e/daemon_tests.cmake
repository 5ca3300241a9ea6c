# The daemon spoken to over loopback as a phone would: the recorder build of Halvane Server, each
# test with its own temporary HOME and port.
file(GLOB daemon_e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/daemon_*.cpp)
add_executable(halvane_daemon_e2e_tests ${daemon_e2e_sources})
target_link_libraries(halvane_daemon_e2e_tests PRIVATE halvane_server_core GTest::gtest_main GTest::gmock)
target_compile_definitions(halvane_daemon_e2e_tests PRIVATE
  HALVANE_RECORDER_DAEMON="$<TARGET_FILE:halvane-server-recorder>")
add_dependencies(halvane_daemon_e2e_tests halvane-server-recorder)
gtest_discover_tests(halvane_daemon_e2e_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${HALVANE_TEST_ENV}")
