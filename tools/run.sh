#!/usr/bin/env bash
# Installs what is missing, builds the product and runs the desktop application, whose in-app
# server listens on port 8081. Without a display it uses Qt's offscreen platform and starts
# minimised, so the server starts by itself and phones can connect; with a display the window
# opens and the user starts the server.
#
# HALVANE_RUN_BUILD_DIR names an existing build to run instead (nothing is installed or built),
# as the test of this script does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${HALVANE_RUN_BUILD_DIR:-}" ]; then
  build="$HALVANE_RUN_BUILD_DIR"
else
  "$root/tools/install-deps.sh"
  build="$root/build/release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_BENCH=OFF > /dev/null
  cmake --build "$build" -j "$(nproc)"
fi
contents="$build/Halvane Desktop.app/Contents"
arguments=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  if [ "$QT_QPA_PLATFORM" = offscreen ]; then
    # Nobody could click "Start" in an invisible window.
    arguments+=(--minimized)
  fi
fi
if [ -x "$contents/MacOS/Halvane Desktop" ]; then
  exec "$contents/MacOS/Halvane Desktop" "${arguments[@]}"
fi
exec "$contents/Resources/server/Halvane Server"
