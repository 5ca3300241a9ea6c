#!/bin/sh
# Bind-mounted over the machine's power programs while the tests run: refuses and records.
echo "$0 $*" >> "${HALVANE_GUARD_LOG:-/tmp/halvane-guard.log}"
echo "refused by the Halvane test guard: $0 $*" >&2
exit 1
