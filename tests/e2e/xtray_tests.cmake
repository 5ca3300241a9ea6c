# The test build of Halvane Desktop on a real X display (Xvfb) with a real XEmbed tray (trayer),
# driven by xdotool. Each test brings up its own display; it skips when the programs are missing.
add_executable(halvane_xtray_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/xtray_test.cpp)
target_link_libraries(halvane_xtray_e2e_tests PRIVATE halvane_test_support)
target_compile_definitions(halvane_xtray_e2e_tests PRIVATE
  HALVANE_DESKTOP="$<TARGET_FILE:halvane_desktop_test_build>"
  HALVANE_DESKTOP_ENTRY="${CMAKE_SOURCE_DIR}/packaging/halvane-desktop.desktop")
add_dependencies(halvane_xtray_e2e_tests halvane_desktop_test_build AppTestBuild)
gtest_discover_tests(halvane_xtray_e2e_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 180 ENVIRONMENT "${HALVANE_TEST_ENV}")
