#!/usr/bin/env bash
# Builds the program and starts it on the simulated locks of this user.
# Extra arguments go to the program (for example "english").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target velkor-devtool velkor-sim

export VELKOR_SIM_DIR="${VELKOR_SIM_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/velkor/sim}"
# Private: lock files hold PINs and keys. The simulator makes its own subdirectories.
mkdir -p "$(dirname "$VELKOR_SIM_DIR")"
[ -d "$VELKOR_SIM_DIR" ] || mkdir -m 0700 "$VELKOR_SIM_DIR"
if [ -x build/bin/velkor-sim ] && [ -z "$(build/bin/velkor-sim list)" ]; then
    scripts/demo-locks.sh build/bin/velkor-sim
fi

# Without a display (a plain console, CI) the window still opens, offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
exec build/bin/velkor-devtool "$@"
