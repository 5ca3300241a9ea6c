# The in-app server in a process of its own, so a test can starve it of descriptors without
# starving itself.
add_executable(halvane-inapp-server ${CMAKE_CURRENT_LIST_DIR}/inapp_server_process.cpp)
target_link_libraries(halvane-inapp-server PRIVATE halvane_app)
file(GLOB inapp_e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/inapp_*_test.cpp)
add_executable(halvane_inapp_e2e_tests ${inapp_e2e_sources})
target_link_libraries(halvane_inapp_e2e_tests PRIVATE halvane_app halvane_test_support)
target_compile_definitions(halvane_inapp_e2e_tests PRIVATE
  HALVANE_INAPP_SERVER="$<TARGET_FILE:halvane-inapp-server>")
add_dependencies(halvane_inapp_e2e_tests halvane-inapp-server)
gtest_discover_tests(halvane_inapp_e2e_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${HALVANE_TEST_ENV}")
