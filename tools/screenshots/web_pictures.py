#!/usr/bin/python3
"""Pictures of the web remote's page at a phone's size (390 x 844), light and dark, beside the
window's pictures: the pairing view, the remote, the confirm sheet and "not reachable".

    tools/safety/guarded.sh tools/screenshots/web_pictures.py <build dir> <out dir>

The page is served by the test build of Halvane Desktop (recorder power programs, temporary HOME,
ephemeral ports); the browser runs inside a private network namespace with loopback only.
"""

import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e", "web"))
import headless_browser  # noqa: E402
from desktop_test_build import DesktopTestBuild  # noqa: E402

PATIENCE = 30


def wait(browser, script, what):
    from selenium.webdriver.support.ui import WebDriverWait
    try:
        WebDriverWait(browser.driver, PATIENCE, poll_frequency=0.05).until(lambda d: d.execute_script(script))
    except Exception:
        raise RuntimeError(f"the page never showed {what}")


def settle(browser):
    # Two frames, so what changed last is painted and the sheet's entrance has ended.
    browser.driver.execute_async_script(
        "const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 250);")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, out = sys.argv[1], sys.argv[2]
    headless_browser.ensure_private_network()
    headless_browser.require_browser()
    os.makedirs(out, exist_ok=True)
    desktop = os.path.join(build, "test-bin", "Halvane Desktop.app", "Contents", "MacOS", "Halvane Desktop")

    def save(browser, name, theme):
        settle(browser)
        path = os.path.join(out, f"web-{name}-{theme}.png")
        browser.driver.save_screenshot(path)
        return path

    written = []
    with DesktopTestBuild(desktop) as app:
        browsers = {theme: headless_browser.Browser(dark=theme == "dark") for theme in ("light", "dark")}
        try:
            app.switch_on()
            for theme, browser in browsers.items():
                browser.driver.get(app.base_url)
                wait(browser, "return !document.getElementById('pair').hidden", "the pairing view")
                written.append(save(browser, "pairing", theme))

                address, _ = app.open_pairing()
                browser.driver.get(address)
                wait(browser, "return document.getElementById('status').dataset.state === 'running'", "the status")
                written.append(save(browser, "remote", theme))

                browser.driver.find_element("css selector", "[data-action=shutdown]").click()
                wait(browser, "return document.getElementById('confirm').open", "the confirm sheet")
                written.append(save(browser, "confirm", theme))
                browser.driver.find_element("id", "confirm-cancel").click()

            app.stop()
            for theme, browser in browsers.items():
                wait(browser, "return document.getElementById('status').dataset.state === 'unreachable'",
                     "\"not reachable\"")
                written.append(save(browser, "not-reachable", theme))
        finally:
            for browser in browsers.values():
                browser.close()
    print(f"{len(written)} pictures of the web remote in {os.path.abspath(out)}")


if __name__ == "__main__":
    main()
