#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, the Debian package,
# the sanitizer build (ASan + UBSan) and a short fuzzing run. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"

jobs=${HALVANE_JOBS:-$(nproc)}
fuzz_seconds=${HALVANE_FUZZ_SECONDS:-30}

configure_and_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {
  local dir=$1; shift
  "$root/tools/safety/guarded.sh" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

mkdir -p "$root/build"

echo "== normal build =="
configure_and_build "$root/build/test" -DCMAKE_BUILD_TYPE=Debug
run_ctest "$root/build/test"

echo "== screenshots (build/test/screenshots) =="
shots_home=$(mktemp -d)
mkdir -m 700 "$shots_home/run"
HOME="$shots_home" XDG_CONFIG_HOME="$shots_home/.config" XDG_RUNTIME_DIR="$shots_home/run" QT_QPA_PLATFORM=offscreen \
  "$root/tools/safety/guarded.sh" "$root/build/test/tools/screenshots/halvane_screenshots" "$root/build/test/screenshots"
# The long and the non-Latin languages: no picture may show a text cut or elided.
for language in fr ru de hi zh; do
  HOME="$shots_home" XDG_CONFIG_HOME="$shots_home/.config" XDG_RUNTIME_DIR="$shots_home/run" QT_QPA_PLATFORM=offscreen \
    "$root/tools/safety/guarded.sh" "$root/build/test/tools/screenshots/halvane_screenshots" \
    "$root/build/test/screenshots/$language" --language "$language" --check
done
rm -rf "$shots_home"
# The web remote's page at a phone's size, served by the test build, in headless Chromium inside
# a loopback-only network namespace; 77 means it was skipped and said why.
web_shots=0
"$root/tools/safety/guarded.sh" /usr/bin/python3 "$root/tools/screenshots/web_pictures.py" \
  "$root/build/test" "$root/build/test/screenshots" || web_shots=$?
[ "$web_shots" -eq 0 ] || [ "$web_shots" -eq 77 ]

echo "== Debian package (Release build, file list, lintian, the unpacked binary serving a phone) =="
"$root/tools/package.sh" "$root/build/package"
"$root/tools/safety/guarded.sh" "$root/packaging/tests/check-package.sh" "$root/build/package"

echo "== sanitizer build (ASan + UBSan) =="
configure_and_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DHALVANE_SANITIZE=ON -DHALVANE_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tools/safety/lsan.supp" \
  run_ctest "$root/build/asan"

echo "== fuzzing (${fuzz_seconds}s per target) =="
configure_and_build "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DHALVANE_FUZZ=ON -DHALVANE_WITH_QT=OFF -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_BENCH=OFF
shopt -s nullglob
for target in "$root"/build/fuzz/fuzz/*_fuzzer; do
  corpus=$(mktemp -d)
  "$root/tools/safety/guarded.sh" "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus"
  rm -rf "$corpus"
done
echo "all test stages passed"
