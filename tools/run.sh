#!/usr/bin/env bash
# Installs what is missing, builds the product and runs the desktop application, whose in-app
# server listens on port 8081. Without a display it uses Qt's offscreen platform.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"
contents="$build/Halvane Desktop.app/Contents"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
if [ -x "$contents/MacOS/Halvane Desktop" ]; then
  exec "$contents/MacOS/Halvane Desktop" "$@"
fi
exec "$contents/Resources/server/Halvane Server"
