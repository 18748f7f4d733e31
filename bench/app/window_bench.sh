#!/usr/bin/env bash
# The main window's benchmark under a virtual X display, then the program's memory when idle with
# two simulated locks. Usage: bench/app/window_bench.sh [BUILD_DIR]  (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
if ! command -v Xvfb >/dev/null; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends xvfb
fi
cmake --build "$build" --target velkor_bench_window velkor-devtool velkor-sim >/dev/null

# Its own display, so that what it measures is not another program's.
number=$((100 + RANDOM % 800))
display=":$number"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
devtool=
cleanup() {
    if [ -n "$devtool" ]; then
        kill "$devtool" 2>/dev/null || true
        wait "$devtool" 2>/dev/null || true
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done

"$build/bin/velkor_bench_window"

# Idle memory: the program itself, started as a user would, with two locks.
export VELKOR_SIM_DIR=$work/sim XDG_CONFIG_HOME=$work/config
"$build/bin/velkor-sim" new a --pid 1 >/dev/null
"$build/bin/velkor-sim" new b --pid 2 >/dev/null
"$build/bin/velkor-devtool" >/dev/null 2>&1 &
devtool=$!
sleep 5
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$devtool/status")
rss_mb=$((rss_kb / 1024))
verdict=met
[ "$rss_mb" -lt 60 ] || verdict=MISSED
echo "RSS idle with 2 locks: $rss_mb MB (goal < 60) $verdict"
