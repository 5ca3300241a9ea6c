#!/usr/bin/env bash
# Builds the Debian package halvane-desktop from a Release build in build/package (or $1) and
# prints the package's path. Installs what is missing first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")
"$root/tools/install-deps.sh"

# Debian's hardening: fortified libc calls, stack protection, a read-only GOT after start-up.
hardening="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection"
link_hardening="-Wl,-z,relro -Wl,-z,now"

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$hardening" \
  -DCMAKE_EXE_LINKER_FLAGS="$link_hardening" -DCMAKE_SHARED_LINKER_FLAGS="$link_hardening" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${HALVANE_JOBS:-$(nproc)}"

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB > "$build.cpack.log" 2>&1) || { cat "$build.cpack.log"; exit 1; }
ls "$build"/*.deb
