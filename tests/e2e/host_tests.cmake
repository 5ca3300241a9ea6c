# The test build of Halvane Desktop from its own bundle tree (every power program a recorder, its
# own single-instance port, outside endpoints on loopback), started offscreen with a temporary HOME.
file(GLOB host_e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/host_*.cpp)
add_executable(halvane_host_e2e_tests ${host_e2e_sources})
target_link_libraries(halvane_host_e2e_tests PRIVATE halvane_contract halvane_test_support)
target_compile_definitions(halvane_host_e2e_tests PRIVATE
  HALVANE_DESKTOP="$<TARGET_FILE:halvane_desktop_test_build>"
  HALVANE_RECORDER_DAEMON="$<TARGET_FILE:halvane-server-recorder>")
add_dependencies(halvane_host_e2e_tests halvane_desktop_test_build AppTestBuild halvane-server-recorder)
gtest_discover_tests(halvane_host_e2e_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${HALVANE_TEST_ENV}")

# tools/run.sh against this build's shipped bundle: it serves on the fixed port 8081 and uses the
# fixed single-instance port, so it never runs beside another test.
add_executable(halvane_run_script_tests ${CMAKE_CURRENT_LIST_DIR}/run_script_test.cpp)
target_link_libraries(halvane_run_script_tests PRIVATE halvane_test_support)
target_compile_definitions(halvane_run_script_tests PRIVATE
  HALVANE_RUN_SCRIPT="${CMAKE_SOURCE_DIR}/tools/run.sh"
  HALVANE_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(halvane_run_script_tests halvane_desktop App halvane_server halvane_resources halvane_assets)
gtest_discover_tests(halvane_run_script_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE ENVIRONMENT "${HALVANE_TEST_ENV}")
