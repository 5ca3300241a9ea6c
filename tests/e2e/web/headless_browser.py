"""Headless Chromium for the web remote's tests, pictures and benchmark.

The browser only ever runs inside a private network namespace that has nothing but loopback, with
its background services off, so it cannot reach any host beyond this machine.
"""

import importlib.util
import os
import shutil
import socket
import subprocess
import sys
import tempfile

# The exit status CTest reads as "skipped" (SKIP_RETURN_CODE).
SKIP = 77

CHROMIUM_CANDIDATES = ("/usr/lib/chromium/chromium", "/usr/bin/chromium")
DRIVER_CANDIDATES = ("/usr/bin/chromedriver", "/usr/lib/chromium/chromedriver")


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIP)


def network_devices():
    # /proc/self/net follows this process's network namespace (/sys/class/net follows the mount's).
    with open("/proc/self/net/dev") as table:
        return sorted(line.split(":")[0].strip() for line in table.readlines()[2:])


def only_loopback():
    return network_devices() == ["lo"]


def loopback_works():
    try:
        with socket.create_server(("127.0.0.1", 0)) as server:
            socket.create_connection(server.getsockname(), timeout=2).close()
        return True
    except OSError:
        return False


def bring_loopback_up():
    # A fresh namespace's loopback starts down (the test guard brings its own up already).
    if not loopback_works() and shutil.which("ip"):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=False)
    if not loopback_works():
        skip("the loopback device of the private network namespace is down and cannot be brought up")


def ensure_private_network():
    """Re-runs this script in a network namespace of its own with loopback only: nothing but
    loopback reaches the browser, and no test running beside it can take the ports it picked
    (the test guard's namespace is shared by the whole suite). Where no new one can be made, a
    loopback-only namespace this runs in already will do. Skips otherwise."""
    if os.environ.get("HALVANE_WEB_NETNS") == "1":
        if not only_loopback():
            skip(f"the private network namespace still has {network_devices()}: refusing to run a browser")
        bring_loopback_up()
        return
    # As root a plain new network namespace; otherwise one inside a user namespace, where the
    # system allows them.
    unshare = None
    for candidate in (["unshare", "--net"], ["unshare", "--map-root-user", "--net"]):
        if shutil.which("unshare") and subprocess.run(
                [*candidate, "true"], stderr=subprocess.DEVNULL).returncode == 0:
            unshare = candidate
            break
    if not unshare:
        if only_loopback():
            bring_loopback_up()
            return
        skip("a browser runs only in a private network namespace with loopback only; this run has "
             f"the devices {network_devices()} and cannot make one (unshare --net needs root or "
             "user namespaces); run it through tools/safety/guarded.sh as root")
    environment = dict(os.environ, HALVANE_WEB_NETNS="1")
    command = [*unshare, "--", sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]]
    result = subprocess.run(command, env=environment)
    sys.exit(result.returncode)


def first_existing(paths):
    return next((path for path in paths if os.access(path, os.X_OK)), None)


def require_browser():
    """Skips, saying what is missing, unless selenium, Chromium and its driver are installed."""
    if importlib.util.find_spec("selenium") is None:
        skip("python3-selenium is not installed (tools/install-deps.sh installs it)")
    if not first_existing(CHROMIUM_CANDIDATES) or not first_existing(DRIVER_CANDIDATES):
        skip("chromium or chromium-driver is not installed (tools/install-deps.sh installs them)")


class Browser:
    """One headless Chromium with a throwaway profile, driven through chromedriver."""

    def __init__(self, width=390, height=844, dark=False, languages="en-US,en"):
        require_browser()
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        if not only_loopback():
            raise RuntimeError(f"refusing to start a browser with the network devices {network_devices()}")
        chromium = first_existing(CHROMIUM_CANDIDATES)
        driver = first_existing(DRIVER_CANDIDATES)
        self.profile = tempfile.mkdtemp(prefix="halvane-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in (
            "--headless=new",
            "--disable-background-networking",
            "--disable-component-update",
            "--no-first-run",
            "--disable-sync",
            "--disable-gpu",
            "--no-sandbox",
            "--disable-dev-shm-usage",
            "--disable-extensions",
            "--disable-default-apps",
            "--disable-domain-reliability",
            "--disable-client-side-phishing-detection",
            "--no-default-browser-check",
            "--no-pings",
            "--hide-scrollbars",
            f"--user-data-dir={self.profile}",
            f"--window-size={width},{height}",
            f"--lang={languages.split(',')[0]}",
            "--force-device-scale-factor=1",
        ):
            options.add_argument(flag)
        options.add_experimental_option("prefs", {"intl.accept_languages": languages})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(executable_path=driver, log_path=os.path.join(self.profile, "chromedriver.log"))
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_page_load_timeout(30)
        self.emulate(width, height, dark)

    def emulate(self, width, height, dark):
        """A phone-sized viewport and the colour scheme the phone asks for."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
