#!/usr/bin/env bash
# Installs what is missing, builds kelvora-update and runs it: in a window when
# a display is available, otherwise in the terminal. Options are passed on,
# e.g. tools/demo.sh -console -com1
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kelvora-update
exec build/default/app/kelvora-update "$@"
