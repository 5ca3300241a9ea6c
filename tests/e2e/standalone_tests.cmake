# The application's daemon manager and server service in the standalone mode, against the real
# daemon (its recorder build), with fake pgrep, service managers and administrator prompts.
if(TARGET halvane-server-recorder)
  file(GLOB standalone_e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/standalone_*.cpp)
  add_executable(halvane_standalone_e2e_tests ${standalone_e2e_sources})
  target_link_libraries(halvane_standalone_e2e_tests PRIVATE halvane_app halvane_test_support)
  target_compile_definitions(halvane_standalone_e2e_tests PRIVATE
    HALVANE_RECORDER_DAEMON="$<TARGET_FILE:halvane-server-recorder>")
  add_dependencies(halvane_standalone_e2e_tests halvane-server-recorder)
  # Their daemons reach no system bus, so they announce nothing on the real network.
  gtest_discover_tests(halvane_standalone_e2e_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
    ENVIRONMENT "${HALVANE_TEST_ENV};DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/halvane-no-system-bus")
endif()
