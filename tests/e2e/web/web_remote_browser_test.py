#!/usr/bin/python3
"""The web remote's page in a real browser (headless Chromium) against the test build of Halvane
Desktop over loopback, as a person uses it on a phone: pairing through the QR code's address and
with the typed code, the status, each button reaching the recorder exactly once or not at all, a
browser removed in the window, and the computer going away and coming back.

    web_remote_browser_test.py <test build of Halvane Desktop> <translations folder>

Runs the browser only inside a private network namespace with loopback only (see
headless_browser.py); exits 77 (skipped) with the reason where no such namespace or no browser
can be had.
"""

import json
import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless_browser  # noqa: E402
from desktop_test_build import DesktopTestBuild  # noqa: E402

DESKTOP = None
TRANSLATIONS = None
# Guards against hangs only; sized for a loaded machine and a sanitizer build.
PATIENCE = 30
# Long enough for a second start of a power program, or an unwanted one, to show.
SETTLE = 1.5


def texts(language):
    with open(os.path.join(TRANSLATIONS, language + ".json"), encoding="utf-8") as file:
        return json.load(file)["web"]


class WebRemoteInBrowser(unittest.TestCase):
    def setUp(self):
        self.app = DesktopTestBuild(DESKTOP)
        self.addCleanup(self.app.close)
        self.app.start()

    def browser(self, languages="en-US,en"):
        browser = headless_browser.Browser(languages=languages)
        self.addCleanup(browser.close)
        return browser

    # ---- What the page shows

    def wait(self, browser, condition, what):
        from selenium.webdriver.support.ui import WebDriverWait
        try:
            return WebDriverWait(browser.driver, PATIENCE, poll_frequency=0.05).until(lambda driver: condition())
        except Exception:
            self.fail(f"timed out waiting for {what}; the page shows: {self.visible_text(browser)!r}\n"
                      f"the application wrote:\n{self.app.transcript()}")

    def element(self, browser, element_id):
        return browser.driver.find_element("id", element_id)

    def visible_text(self, browser):
        return browser.driver.find_element("tag name", "body").text

    def shows(self, browser, view):
        return self.element(browser, view).is_displayed()

    def text(self, browser, element_id):
        return self.element(browser, element_id).text

    def stored_token(self, browser):
        return browser.driver.execute_script("return window.localStorage.getItem('halvane.token');")

    def wait_for_state(self, browser, state):
        self.wait(browser, lambda: self.shows(browser, "remote") and self.text(browser, "state") == state,
                  f"the status {state!r}")

    def assert_recorder(self, expected):
        time.sleep(SETTLE)
        self.assertEqual(self.app.recorded(), expected)

    def assert_no_page_errors(self, browser):
        """No script error and no refusal by the Content-Security-Policy in the browser's console."""
        problems = [entry["message"] for entry in browser.driver.get_log("browser")
                    if "Content Security Policy" in entry["message"] or "Uncaught" in entry["message"]]
        self.assertEqual(problems, [])

    # ---- The tests

    def test_pairs_through_the_qr_address_acts_once_per_press_and_returns_to_pairing_when_removed(self):
        english = texts("en")
        browser = self.browser()
        address, _ = self.app.open_pairing()
        browser.driver.get(address)
        self.wait_for_state(browser, english["serverRunning"])
        self.assertNotIn("#pair", browser.driver.current_url, "the code leaves the address")
        self.assertTrue(self.stored_token(browser))
        self.assertTrue(self.text(browser, "computer"))
        self.assertEqual(browser.driver.execute_script("return document.documentElement.lang"), "en")

        # Sleep acts at once: one press, one start of the program, and the page says so.
        self.element(browser, "remote").find_element("css selector", "[data-action=sleep]").click()
        self.wait(browser, lambda: self.text(browser, "result-answer") == english["accepted"], "Sleep accepted")
        self.assertIn(english["sleep"], self.text(browser, "result-sent"))
        self.assert_recorder(["suspend"])

        # Restart asks first; confirming it sends it once.
        browser.driver.find_element("css selector", "[data-action=restart]").click()
        self.wait(browser, lambda: self.element(browser, "confirm").is_displayed(), "the confirm sheet")
        self.assertIn(self.text(browser, "computer"), self.text(browser, "confirm-title"))
        self.assert_recorder(["suspend"])  # asking sends nothing
        self.element(browser, "confirm-ok").click()
        self.wait(browser, lambda: english["restart"] in self.text(browser, "result-sent")
                  and self.text(browser, "result-answer") == english["accepted"], "Restart accepted")
        self.assert_recorder(["suspend", "reboot"])

        # Shut down asks first; cancelling sends nothing.
        browser.driver.find_element("css selector", "[data-action=shutdown]").click()
        self.wait(browser, lambda: self.element(browser, "confirm").is_displayed(), "the confirm sheet")
        self.element(browser, "confirm-cancel").click()
        self.wait(browser, lambda: not self.element(browser, "confirm").is_displayed(), "the sheet to close")
        self.assert_recorder(["suspend", "reboot"])
        self.assertIn(english["restart"], self.text(browser, "result-sent"))

        # Removed in the window: the next status request is refused and the page says why.
        names = self.app.ask("web-browsers", "🌐 Paired browsers: ")
        name = english["nameGuess"].format(browser="Chrome", device="Linux")
        self.assertEqual(names, f"[{name}]")
        self.assertEqual(self.app.ask("web-remove " + name, "🌐 Removed: "), f"{name} (1)")
        self.wait(browser, lambda: self.shows(browser, "pair") and self.text(browser, "pair-notice") == english["removed"],
                  "the pairing view saying why")
        self.assertFalse(self.shows(browser, "remote"))
        self.assertIsNone(self.stored_token(browser))
        self.assert_no_page_errors(browser)

    def test_speaks_the_browsers_language_and_pairs_with_the_typed_code(self):
        german = texts("de")
        browser = self.browser("de-DE,de,en")
        _, code = self.app.open_pairing()
        browser.driver.get(self.app.base_url)
        self.wait(browser, lambda: self.shows(browser, "pair") and self.text(browser, "pair-title") == german["pairTitle"],
                  "the pairing view in German")
        self.assertEqual(browser.driver.execute_script("return document.documentElement.lang"), "de")
        self.assertEqual(self.element(browser, "pair-name").get_attribute("value"),
                         german["nameGuess"].format(browser="Chrome", device="Linux"))

        # A wrong code is refused, and the field says so; the right one pairs.
        wrong = "000000" if code != "000000" else "111111"
        field = self.element(browser, "pair-code")
        field.send_keys(wrong)
        self.element(browser, "pair-button").click()
        self.wait(browser, lambda: self.text(browser, "pair-error") == german["pairRefused"], "the refusal")
        self.assertEqual(field.get_attribute("aria-invalid"), "true")
        self.assertIsNone(self.stored_token(browser))

        field.clear()
        field.send_keys(code)
        self.element(browser, "pair-name").clear()
        self.element(browser, "pair-name").send_keys("Küchentelefon")
        self.element(browser, "pair-button").click()
        self.wait_for_state(browser, german["serverRunning"])
        self.assertEqual(self.app.ask("web-browsers", "🌐 Paired browsers: "), "[Küchentelefon]")
        self.assertEqual(self.app.recorded(), [])
        self.assert_no_page_errors(browser)

    def test_says_when_the_computer_is_not_reachable_and_comes_back_without_pairing_again(self):
        english = texts("en")
        browser = self.browser()
        address, _ = self.app.open_pairing()
        browser.driver.get(address)
        self.wait_for_state(browser, english["serverRunning"])
        token = self.stored_token(browser)

        self.app.stop()
        self.wait(browser, lambda: self.text(browser, "state") == english["notReachable"], "not reachable")
        self.assertTrue(self.element(browser, "state-detail").is_displayed())
        buttons = browser.driver.find_elements("css selector", ".action")
        self.assertEqual(len(buttons), 3)
        self.assertTrue(all(not button.is_enabled() for button in buttons), "no button acts while unreachable")

        self.app.start()
        self.wait_for_state(browser, english["serverRunning"])
        self.assertEqual(self.stored_token(browser), token)
        self.assertFalse(self.element(browser, "state-detail").is_displayed())
        self.assertTrue(all(button.is_enabled() for button in buttons))


def main():
    global DESKTOP, TRANSLATIONS
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    DESKTOP, TRANSLATIONS = sys.argv[1], sys.argv[2]
    headless_browser.ensure_private_network()
    headless_browser.require_browser()
    program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
