#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test. Idempotent.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libasio-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qcoro-qt6-dev
  # The web remote: its HTTP server and the pairing QR code.
  qt6-httpserver-dev libqrencode-dev
  # DNS-SD announcement through Avahi; the daemon and avahi-utils for the discovery test.
  libavahi-compat-libdnssd-dev avahi-daemon avahi-utils
  # Keeps compiled objects between runs of the test command.
  ccache
  libgl-dev
  # Noto Sans CJK: Chinese with a bold weight (WenQuanYi Micro Hei has none).
  fonts-dejavu-core fonts-noto-color-emoji fonts-noto-core fonts-noto-cjk
  util-linux procps iproute2
  # systemd-analyze checks the standalone unit (verify, security); installing it starts nothing.
  systemd
  dpkg-dev librsvg2-bin lintian appstream desktop-file-utils
  # A real X display with an XEmbed tray host for the tray's end-to-end test.
  xvfb trayer xdotool x11-utils
  # The web remote's page in a real browser (headless, loopback only).
  chromium chromium-driver python3-selenium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
