# The real Halvane Desktop binary from the bundle tree, started offscreen with a temporary HOME.
# Nothing here asks the host for a power action, so its real program table is never used.
file(GLOB host_e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/host_*.cpp)
add_executable(halvane_host_e2e_tests ${host_e2e_sources})
target_link_libraries(halvane_host_e2e_tests PRIVATE halvane_test_support)
target_compile_definitions(halvane_host_e2e_tests PRIVATE
  HALVANE_DESKTOP="$<TARGET_FILE:halvane_desktop>")
add_dependencies(halvane_host_e2e_tests halvane_desktop App)
gtest_discover_tests(halvane_host_e2e_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${HALVANE_TEST_ENV}")
