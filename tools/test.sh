#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build (Release, as the package
# is built, so NDEBUG cannot hide a failure), the screenshots, the Debian package, the sanitizer
# build (ASan + UBSan) and a short fuzzing run. Prints each stage's time and exits non-zero on any
# failure. ccache, when installed, keeps the compiled objects between runs (CCACHE_DISABLE=1 turns
# it off).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"

jobs=${HALVANE_JOBS:-$(nproc)}
fuzz_seconds=${HALVANE_FUZZ_SECONDS:-30}

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths inside the clone are hashed relative to it, so another clone finds the objects too.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi

configure_and_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {
  local dir=$1; shift
  "$root/tools/safety/guarded.sh" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

# Each stage's wall time, printed at the end, also when a stage failed.
stage_names=()
stage_starts=()
stage() {
  echo "== $* =="
  stage_names+=("$*")
  stage_starts+=("$SECONDS")
}
stage_times() {
  local status=$? i took
  echo "== time per stage =="
  for i in "${!stage_names[@]}"; do
    took=$((${stage_starts[i + 1]:-$SECONDS} - stage_starts[i]))
    printf '%4dm %02ds  %s\n' $((took / 60)) $((took % 60)) "${stage_names[i]}"
  done
  printf '%4dm %02ds  in all%s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$([ "$status" -eq 0 ] || echo ", failed")"
}
trap stage_times EXIT

mkdir -p "$root/build"

stage "normal build (Release)"
configure_and_build "$root/build/test" -DCMAKE_BUILD_TYPE=Release
stage "normal tests"
run_ctest "$root/build/test"

stage "screenshots (build/test/screenshots)"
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

stage "Debian package (Release build, file list, lintian, the unpacked binary serving a phone)"
"$root/tools/package.sh" "$root/build/package"
"$root/tools/safety/guarded.sh" "$root/packaging/tests/check-package.sh" "$root/build/package"

stage "sanitizer build (ASan + UBSan)"
configure_and_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DHALVANE_SANITIZE=ON -DHALVANE_BUILD_BENCH=OFF
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tools/safety/lsan.supp" \
  run_ctest "$root/build/asan"

stage "fuzzing (${fuzz_seconds}s per target)"
configure_and_build "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DHALVANE_FUZZ=ON -DHALVANE_WITH_QT=OFF -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_BENCH=OFF
shopt -s nullglob
for target in "$root"/build/fuzz/fuzz/*_fuzzer; do
  corpus=$(mktemp -d)
  "$root/tools/safety/guarded.sh" "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus"
  rm -rf "$corpus"
done
echo "all test stages passed"
