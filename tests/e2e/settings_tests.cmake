# The configuration file the application writes, read back by the daemon's own reader.
if(TARGET halvane_server_core)
  add_executable(halvane_settings_daemon_tests ${CMAKE_CURRENT_LIST_DIR}/settings_daemon_config_test.cpp)
  target_link_libraries(halvane_settings_daemon_tests PRIVATE halvane_app halvane_server_core halvane_test_support)
  gtest_discover_tests(halvane_settings_daemon_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${HALVANE_TEST_ENV}")
endif()
