"""The test build of Halvane Desktop for the web remote's browser test, pictures and benchmark.

Every power program of the test build is a recorder that appends a line to
$HOME/power-commands.log; HOME is a temporary directory, the ports are ephemeral ones on loopback,
and the application is driven through the commands the test build reads on its standard input
(web-pair, web-remove <name>, ...).
"""

import configparser
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class DesktopTestBuild:
    def __init__(self, program):
        if not os.access(program, os.X_OK):
            raise FileNotFoundError(f"no test build at {program}")
        self.program = os.path.abspath(program)
        self.home = tempfile.mkdtemp(prefix="halvane-web-")
        self.server_port = free_port()
        self.web_port = free_port()
        self._lines = []
        self._arrived = threading.Condition()
        self.process = None

    def start(self):
        config_home = os.path.join(self.home, ".config")
        config = os.path.join(config_home, "Halvane")
        os.makedirs(config, exist_ok=True)
        ini = os.path.join(config, "Halvane Desktop.ini")
        if not os.path.exists(ini):  # a second start keeps what the first one stored
            preferences = configparser.ConfigParser()
            preferences.optionxform = str
            preferences["General"] = {"server_port": str(self.server_port), "web_remote_port": str(self.web_port)}
            with open(ini, "w") as file:
                preferences.write(file, space_around_delimiters=False)
        run = os.path.join(self.home, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "HALVANE_MINIMIZED")}
        environment.update(HOME=self.home, XDG_CONFIG_HOME=config_home,
                           XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                           XDG_CACHE_HOME=os.path.join(self.home, ".cache"), XDG_RUNTIME_DIR=run,
                           QT_QPA_PLATFORM="offscreen",
                           HALVANE_TEST_SINGLE_INSTANCE_PORT=str(free_port()))
        self.process = subprocess.Popen([self.program, "--minimized"], cwd=self.home, env=environment,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if not self.wait_for_port(self.server_port):
            raise RuntimeError("the test build does not serve phones:\n" + self.transcript())

    def _read(self):
        for raw in self.process.stdout:
            with self._arrived:
                self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._arrived.notify_all()

    def transcript(self):
        with self._arrived:
            return "\n".join(self._lines)

    def wait_for_port(self, port, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def command(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def printed(self, prefix, count=1, seconds=30):
        """The last value printed after `prefix` once at least `count` such lines came."""
        deadline = time.monotonic() + seconds
        with self._arrived:
            while True:
                values = [line[len(prefix):].strip() for line in self._lines if line.startswith(prefix)]
                if len(values) >= count:
                    return values[-1]
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise TimeoutError(f"nothing printed after {prefix!r}:\n" + "\n".join(self._lines))
                self._arrived.wait(left)

    def ask(self, line, prefix):
        """Gives a command and returns what it prints after `prefix`."""
        with self._arrived:
            before = len([printed for printed in self._lines if printed.startswith(prefix)])
        self.command(line)
        return self.printed(prefix, before + 1)

    def switch_on(self):
        """Switches the web remote on, as its switch in the window does."""
        self.command("web-on")
        if not self.wait_for_port(self.web_port):
            raise RuntimeError("the web remote does not listen:\n" + self.transcript())

    def open_pairing(self):
        """Opens a fresh pairing session, as closing and opening the window's dialog does:
        (the QR code's address, the typed code)."""
        with self._arrived:
            before = len([line for line in self._lines if line.startswith("🌐 Pairing code: ")])
        self.command("web-close")
        self.command("web-pair")
        address = self.printed("🌐 Pairing address: ", before + 1)
        code = self.printed("🌐 Pairing code: ", before + 1)
        if not re.fullmatch(rf"http://127\.0\.0\.1:{self.web_port}/#pair=\w+", address):
            raise RuntimeError(f"unexpected pairing address {address!r}")
        if not self.wait_for_port(self.web_port):
            raise RuntimeError("the web remote does not listen:\n" + self.transcript())
        return address, code

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.web_port}/"

    def recorded(self):
        """The power programs the recorder saw started, one line each."""
        try:
            with open(os.path.join(self.home, "power-commands.log")) as log:
                return [line for line in log.read().splitlines() if line]
        except FileNotFoundError:
            return []

    def stop(self):
        if not self.process:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(5)
        self.process.stdin.close()
        self.process.stdout.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
