#!/usr/bin/python3
"""The web remote's page in headless Chromium over loopback: its bytes, the time to the first paint
and the time until the computer's status is on the page, as the median of 20 loads of a paired
browser. The floor beside it: the same browser loading a page of a few lines that fetches one JSON
answer from Python's own HTTP server, in the same run.

    tools/safety/guarded.sh bench/web/page_load.py <build dir> [loads]

Runs the test build of Halvane Desktop (recorder power programs, temporary HOME, ephemeral ports)
and the browser inside a private network namespace with loopback only.
"""

import http.server
import os
import statistics
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e", "web"))
import headless_browser  # noqa: E402
from desktop_test_build import DesktopTestBuild  # noqa: E402

MARK = "halvane-status-shown"
PAGE_FILES = ("index.html", "app.css", "app.js", "manifest.webmanifest", "icon.svg", "icon-192.png")

FLOOR_PAGE = b"""<!doctype html><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>floor</title><h1>Computer</h1><p id="state">...</p><script src="floor.js"></script>"""
FLOOR_SCRIPT = b"""fetch("/status.json").then((r) => r.json()).then((s) => {
  document.getElementById("state").textContent = s.server;
  performance.mark("halvane-status-shown");
});"""


class FloorHandler(http.server.BaseHTTPRequestHandler):
    files = {"/": (FLOOR_PAGE, "text/html"), "/floor.js": (FLOOR_SCRIPT, "text/javascript"),
             "/status.json": (b'{"server":"running"}', "application/json")}

    def do_GET(self):
        body, kind = self.files.get(self.path, (b"", "text/plain"))
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def measure(browser, url, loads):
    """Per load: first paint, status on the page (ms since navigation start) and bytes transferred."""
    from selenium.webdriver.support.ui import WebDriverWait
    driver = browser.driver
    figures = []
    for _ in range(loads):
        # The server allows 10 requests a second per address; a load makes about 6.
        time.sleep(1.0)
        driver.get("about:blank")
        driver.get(url)
        WebDriverWait(driver, 30, poll_frequency=0.01).until(
            lambda d: d.execute_script(f"return performance.getEntriesByName('{MARK}').length > 0"))
        figures.append(driver.execute_script(f"""
            const paint = performance.getEntriesByName('first-paint')[0]
                || performance.getEntriesByName('first-contentful-paint')[0];
            const shown = performance.getEntriesByName('{MARK}')[0];
            const entries = [...performance.getEntriesByType('navigation'),
                             ...performance.getEntriesByType('resource')];
            return [paint ? paint.startTime : NaN, shown.startTime,
                    entries.reduce((sum, e) => sum + e.transferSize, 0), entries.length];"""))
    return figures


def summary(name, figures):
    paint = statistics.median(f[0] for f in figures)
    shown = statistics.median(f[1] for f in figures)
    transferred = statistics.median(f[2] for f in figures)
    requests = statistics.median(f[3] for f in figures)
    print(f"{name:<22} first paint {paint:7.1f} ms   status shown {shown:7.1f} ms   "
          f"{transferred / 1024:6.1f} KB in {requests:.0f} requests")
    return paint, shown


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    headless_browser.ensure_private_network()
    headless_browser.require_browser()
    desktop = os.path.join(build, "test-bin", "Halvane Desktop.app", "Contents", "MacOS", "Halvane Desktop")
    web = os.path.join(build, "test-bin", "Halvane Desktop.app", "Contents", "Resources", "web")

    sizes = {name: os.path.getsize(os.path.join(web, name)) for name in PAGE_FILES}
    print(f"page files: {sum(sizes.values())} bytes ({sum(sizes.values()) / 1024:.1f} KB) uncompressed: "
          + ", ".join(f"{name} {size}" for name, size in sizes.items()))

    floor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FloorHandler)
    threading.Thread(target=floor.serve_forever, daemon=True).start()
    with DesktopTestBuild(desktop) as app, headless_browser.Browser() as browser:
        address, _ = app.open_pairing()
        browser.driver.get(address)
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(browser.driver, 30).until(
            lambda d: d.execute_script(f"return performance.getEntriesByName('{MARK}').length > 0"))
        app.command("web-close")

        print(f"median of {loads} loads, headless Chromium {browser.driver.capabilities.get('browserVersion')}, "
              "390 x 844, loopback:")
        page = summary("the web remote", measure(browser, app.base_url, loads))
        bare = summary("floor (bare page)", measure(browser, f"http://127.0.0.1:{floor.server_address[1]}/", loads))
        print(f"ratio to the floor     first paint {page[0] / bare[0]:7.2f}      status shown {page[1] / bare[1]:7.2f}")
    floor.shutdown()


if __name__ == "__main__":
    main()
