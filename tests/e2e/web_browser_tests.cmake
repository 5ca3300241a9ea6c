# The web remote's page in a real browser: headless Chromium, driven by python3-selenium, against
# the test build over loopback, inside a private network namespace with loopback only. It exits
# 77 (skipped, saying why) where no browser or no such namespace can be had.
# Debian's python3-selenium belongs to the system's Python, so that one runs it.
find_program(HALVANE_BROWSER_TEST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HALVANE_BROWSER_TEST_PYTHON)
  find_program(HALVANE_BROWSER_TEST_PYTHON python3)
endif()
if(HALVANE_BROWSER_TEST_PYTHON AND TARGET halvane_desktop_test_build)
  add_test(NAME WebRemote.InARealBrowser
    COMMAND ${HALVANE_BROWSER_TEST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/web/web_remote_browser_test.py
            $<TARGET_FILE:halvane_desktop_test_build> ${CMAKE_SOURCE_DIR}/assets/translations)
  set_tests_properties(WebRemote.InARealBrowser PROPERTIES
    TIMEOUT 300 SKIP_RETURN_CODE 77 ENVIRONMENT "${HALVANE_TEST_ENV}")
endif()
