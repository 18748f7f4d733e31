#!/usr/bin/env bash
# Creates the two simulated locks a first start shows: one on the HID link and
# one on the USB link, with different PIDs. Usage: demo-locks.sh PATH-TO-velkor-sim
set -euo pipefail
sim="${1:?usage: demo-locks.sh PATH-TO-velkor-sim}"
"$sim" new demo-hid --pid 0x13572468 --link hid
"$sim" new demo-usb --pid 0x24681357 --link usb
