#!/usr/bin/env bash
# Runs a command with the machine's power programs and administrator prompts replaced by a
# recording stub, in a private mount namespace. Tests never call these programs (they use
# recorder scripts); this is the second line of defence, because CI runs as root.
# Fails when anything reached a stub.
# Where it can, it also gives the command a private network namespace with loopback only: no
# test can reach another host, and runs in parallel (several checkouts) never share a port.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export HALVANE_GUARD_LOG=${HALVANE_GUARD_LOG:-$(mktemp /tmp/halvane-guard.XXXXXX)}
: > "$HALVANE_GUARD_LOG"

if [ "${HALVANE_IN_GUARD:-}" != 1 ] && [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  export HALVANE_IN_GUARD=1
  status=0
  netns=()
  unshare -n true 2>/dev/null && command -v ip >/dev/null && netns=(-n)
  unshare -m "${netns[@]}" --propagation private -- "$0" "$@" || status=$?
  if [ -s "$HALVANE_GUARD_LOG" ]; then
    echo "The test guard refused these calls to power programs:" >&2
    cat "$HALVANE_GUARD_LOG" >&2
    exit 1
  fi
  exit "$status"
fi

if [ "${HALVANE_IN_GUARD:-}" = 1 ]; then
  declare -A seen=()
  for name in systemctl halt reboot shutdown poweroff pmset osascript pkexec; do
    for dir in ${PATH//:/ } /sbin /usr/sbin /bin /usr/bin /usr/local/bin /usr/local/sbin; do
      [ -e "$dir/$name" ] || continue
      target=$(readlink -f "$dir/$name")
      [ -n "${seen[$target]:-}" ] && continue
      seen[$target]=1
      mount --bind "$here/power-stub.sh" "$target"
    done
  done
  echo "test guard: power programs replaced by a stub in this mount namespace (${#seen[@]} files)"
  # In a fresh network namespace only the loopback device exists, and it starts down.
  if [ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ]; then
    ip link set lo up
    echo "test guard: private network namespace, loopback only"
  fi
else
  echo "test guard: no private mount namespace here (not root or no unshare); tests use recorder programs only"
fi
exec "$@"
