#!/usr/bin/env bash
# Checks the Debian package that tools/package.sh built in <build dir>: its control fields, its
# file list and the bundle it carries, lintian, and that the packaged binary, unpacked into a
# temporary directory, serves a phone's status probe and ends with status 0 on SIGTERM.
# Never installs the package. Run it under tools/safety/guarded.sh.
# Prints one line per check and closes with "N passed, N failed".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The phone's probe and the server's answer, without its line end.
readonly probe="ZELK:2.2.0:status"
readonly online="ZELK:online"
readonly startedLine="🚀 App started with args: [--minimized]"
readonly verboseLine="[Logger Service][SUCCESS] ✅ Logger Service initialized"
# The single-instance channel of the desktop application: this user's port, 63291 for the first
# account (uid 1000) and the ones above it for the others, counted as unsigned 32-bit numbers.
uid=$(id -u)
readonly instancePort=$((63291 + (uid >= 1000 ? uid - 1000 : uid - 1000 + 4294967296) % 2245))

passed=0
failed=0
check() { # check <what> <command...>: one check, passed when the command succeeds
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAIL: $what" >&2
  fi
}

# ask <port> <message>: sends the message as a phone does and prints the first line of the reply.
# read succeeds only on a whole line, so the reply's line end is checked too.
ask() {
  (exec 3<> "/dev/tcp/127.0.0.1/$1" && printf %s "$2" >&3 && IFS= read -r -t 5 line <&3 && printf %s "$line") 2> /dev/null
}
lacks() { ! grep -qP "$1" <<< "$2"; }                 # lacks <Perl regex> <text>
describes() { file -b "$1" | grep -qF "$2"; }         # describes <file> <text in file's description>
md5sums_match() { (cd "$1" && md5sum --quiet -c "$2"); } # md5sums_match <root> <md5sums>

# ---- The packaged binary, started in a private network namespace (re-entered by the script).
# serve <root> <home> <port> <counts file>
serve() {
  local root=$1 home=$2 port=$3 counts=$4
  if [ "${HALVANE_PRIVATE_NET:-}" = 1 ]; then
    ip link set lo up
  fi
  # Started through a link, as /usr/bin/halvane-desktop starts it: the host must still find the
  # App library beside its real path.
  local launcher="$home/bin/halvane-desktop"
  mkdir -p "$home/bin"
  ln -s "$root$(readlink "$root/usr/bin/halvane-desktop")" "$launcher"

  mkdir -p "$home/run" && chmod 700 "$home/run"
  # The system bus is a file, not a network: without another address the packaged binary would
  # announce itself through this machine's Avahi on its real network.
  (cd "$home" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u HALVANE_MINIMIZED \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/run/no-system-bus" \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
    HALVANE_VERBOSE=1 "$launcher" --minimized > "$home/stdout.log" 2> "$home/stderr.log") &
  local pid=$!

  local reply="" deadline=$((SECONDS + 30))
  while [ "$reply" != "$online" ] && [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2> /dev/null; do
    reply=$(ask "$port" "$probe") || reply=""
    [ "$reply" = "$online" ] || sleep 0.2
  done
  check "the packaged binary answers \"$probe\" with \"$online\\n\" on port $port" [ "$reply" = "$online" ]
  check "the application started minimised" grep -qxF "$startedLine" "$home/stdout.log"
  check "HALVANE_VERBOSE=1 sends the diagnostic log to standard error" grep -qF "$verboseLine" "$home/stderr.log"

  local status=0
  if kill -TERM "$pid" 2> /dev/null; then
    deadline=$((SECONDS + 20))
    while kill -0 "$pid" 2> /dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" || status=$?
  else
    wait "$pid" || status=$?
    status="ended before SIGTERM with $status"
  fi
  check "SIGTERM ends it with status 0 (got $status)" [ "$status" = 0 ]
  if [ "$status" != 0 ] || [ "$reply" != "$online" ]; then
    echo "--- standard output:" && cat "$home/stdout.log"
    echo "--- standard error:" && cat "$home/stderr.log"
  fi >&2
  echo "$passed $failed" > "$counts"
}

if [ "${1:-}" = --serve ]; then
  shift
  serve "$@"
  exit 0
fi

build=$(cd "${1:?usage: check-package.sh <build dir>}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/halvane-desktop_${version}_${arch}.deb"
bundle="$build/Halvane Desktop.app"
opt="opt/halvane/Halvane Desktop.app"
share=usr/share

work=$(mktemp -d /tmp/halvane-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"

check "the package is $deb" test -f "$deb"
[ -f "$deb" ] || { echo "$passed passed, $failed failed"; exit 1; }
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

# ---- Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
check "Package: halvane-desktop" [ "$(field Package)" = halvane-desktop ]
check "Version: $version (the project's)" [ "$(field Version)" = "$version" ]
check "Architecture: $arch" [ "$(field Architecture)" = "$arch" ]
check "Maintainer is a name and an address" grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<< "$(field Maintainer)"
check "Section: utils, Priority: optional" [ "$(field Section) $(field Priority)" = "utils optional" ]
check "a description with a synopsis and a long text" [ "$(field Description | wc -l)" -ge 2 ]
check "no Homepage (the product has no public address yet)" [ -z "$(field Homepage)" ]

depends=$(field Depends | tr ',' '\n' | sed -E 's/^ *([^ (]+).*/\1/')
depends_on() { grep -qxF "$1" <<< "$depends"; }
for font in fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji; do
  check "depends on $font" depends_on "$font"
done
check "depends on libqt6svg6 (Qt's SVG image plug-in)" depends_on libqt6svg6
for library in libqt6httpserver6 libqrencode4; do
  check "depends on $library (the web remote)" depends_on "$library"
done

# Every library a packaged binary needs comes from a package in Depends, as shlibdeps found it.
owner_of() { # the Debian package holding the shared library with this soname
  local path candidate
  path=$(/sbin/ldconfig -p | awk -v s="$1" '$1 == s && /x86-64/ { print $NF; exit }')
  [ -n "$path" ] || return 1
  for candidate in "$path" "/usr$path" "$(readlink -f "$path")"; do
    dpkg -S "$candidate" 2> /dev/null | head -n 1 | cut -d: -f1 && return 0
  done
  return 1
}
mapfile -t elves < <(find "$root/$opt" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
check "the bundle holds the host, the App library and the daemon as ELF files" [ "${#elves[@]}" -eq 3 ]
for elf in "${elves[@]}"; do
  name=${elf#"$root/"}
  dynamic=$(readelf -d "$elf")
  check "$name has no RPATH or RUNPATH" lacks '\((RPATH|RUNPATH)\)' "$dynamic"
  check "$name is stripped" describes "$elf" ', stripped'
  while read -r soname; do
    owner=$(owner_of "$soname") || owner="(no package for $soname)"
    check "$name needs $soname: Depends has $owner" depends_on "$owner"
  done < <(sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p' <<< "$dynamic")
done

# ---- No maintainer scripts, conffiles or triggers: removing the package removes exactly its
# files, leaves the user's data alone, and installing it starts no service.
check "the control archive holds only control and md5sums" \
  [ "$(cd "$work/control" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')" = "control md5sums " ]
check "md5sums lists every regular file" [ \
  "$(cd "$root" && find . -type f -printf '%P\n' | sort)" = "$(sed -E 's/^[0-9a-f]+ +//' "$work/control/md5sums" | sort)" ]
check "md5sums match the files" md5sums_match "$root" "$work/control/md5sums"

# ---- The file list.
listing=$(dpkg-deb -c "$deb")
check "every entry is owned by root/root" lacks '^\S+ (?!root/root )' "$listing"
allowed="^(opt/|opt/halvane/.*|usr/|usr/bin/|usr/bin/halvane-desktop|$share/|$share/applications/(halvane-desktop.desktop)?\
|$share/metainfo/(app.halvane.HalvaneDesktop.metainfo.xml)?|$share/icons/(hicolor/.*)?|$share/doc/(halvane-desktop/.*)?\
|$share/man/(man1/(halvane-desktop.1.gz)?)?|$share/lintian/(overrides/(halvane-desktop)?)?)$"
stray=$(find "$root" -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | grep -vE "$allowed" || true)
check "nothing outside the bundle, the command and the desktop files${stray:+: $stray}" [ -z "$stray" ]
check "the bundle in /opt/halvane is exactly the build's bundle" [ \
  "$(cd "$bundle" && find . -mindepth 1 -printf '%y %P\n' | sort)" = "$(cd "$root/$opt" && find . -mindepth 1 -printf '%y %P\n' | sort)" ]
check "/usr/bin/halvane-desktop links to the bundle's host executable" \
  [ "$(readlink "$root/usr/bin/halvane-desktop")" = "/$opt/Contents/MacOS/Halvane Desktop" ]
check "the App library lies where the host looks for it (../Frameworks)" test -f "$root/$opt/Contents/Frameworks/libApp.so"

desktop="$root/$share/applications/halvane-desktop.desktop"
check "desktop entry: Exec=halvane-desktop" grep -qx 'Exec=halvane-desktop' "$desktop"
check "desktop entry: Icon=halvane-desktop" grep -qx 'Icon=halvane-desktop' "$desktop"
check "desktop entry: Categories=Utility;System;" grep -qx 'Categories=Utility;System;' "$desktop"
check "desktop-file-validate accepts the entry" desktop-file-validate "$desktop"
metainfo="$root/$share/metainfo/app.halvane.HalvaneDesktop.metainfo.xml"
check "AppStream metainfo is valid" appstreamcli validate --no-net "$metainfo"
check "AppStream metainfo launches halvane-desktop.desktop" \
  grep -qF '<launchable type="desktop-id">halvane-desktop.desktop</launchable>' "$metainfo"
check "AppStream metainfo's newest release is $version" \
  [ "$(grep -m1 -oP '<release version="\K[^"]+' "$metainfo")" = "$version" ]
for size in 16 22 24 32 48 64 128 256 512; do
  png="$root/$share/icons/hicolor/${size}x${size}/apps/halvane-desktop.png"
  check "icon ${size}x${size} is a ${size} x ${size} PNG" describes "$png" "PNG image data, $size x $size,"
done
check "scalable icon is an SVG" grep -q '<svg' "$root/$share/icons/hicolor/scalable/apps/halvane-desktop.svg"
doc="$root/$share/doc/halvane-desktop"
check "copyright is in Debian's machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
zcat "$doc/changelog.gz" > "$work/changelog"
check "the changelog's newest entry is $version" \
  [ "$(dpkg-parsechangelog -l "$work/changelog" --show-field Version)" = "$version" ]
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/$share/man/man1/halvane-desktop.1.gz" 2>&1 > /dev/null)
check "the man page renders without warnings${man_warnings:+: $man_warnings}" [ -z "$man_warnings" ]

# ---- lintian: no error and no warning; the ones the package keeps on purpose are overridden
# in packaging/lintian-overrides, each with its reason.
lintian_status=0
lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
check "lintian reports no error and no warning" [ "$lintian_status" = 0 ]

# ---- The packaged binary serves phones. It listens on the port stored in its preferences
# (QSettings' INI file under the temporary HOME). In a private network namespace this user's
# single-instance port is free whatever runs on this machine; without one, a copy already
# holding that port would get our start instead, so the start is skipped then.
home="$work/home"
mkdir -p "$home/.config/Halvane"
port=$(shuf -i 20000-32000 -n 1)
while ss -Hltn "sport = :$port" | grep -q .; do port=$(shuf -i 20000-32000 -n 1); done
printf '[General]\nserver_port=%s\n' "$port" > "$home/.config/Halvane/Halvane Desktop.ini"
counts="$work/serve.counts"
skipped=""
if [ "$(id -u)" -eq 0 ] && unshare -n true 2> /dev/null; then
  echo "starting the packaged binary in a private network namespace"
  HALVANE_PRIVATE_NET=1 unshare -n -- "$here/check-package.sh" --serve "$root" "$home" "$port" "$counts" || true
elif ss -Hltn "sport = :$instancePort" | grep -q .; then
  skipped=", 1 skipped"
  echo "skipped the start: 127.0.0.1:$instancePort is held (a running Halvane Desktop?) and no private network namespace is available" >&2
else
  "$here/check-package.sh" --serve "$root" "$home" "$port" "$counts" || true
fi
if [ -z "$skipped" ]; then
  if [ -f "$counts" ]; then
    read -r served_passed served_failed < "$counts"
    passed=$((passed + served_passed))
    failed=$((failed + served_failed))
  else
    check "the start of the packaged binary ran to its end" false
  fi
fi

echo "$passed passed, $failed failed$skipped"
[ "$failed" -eq 0 ]
