#!/usr/bin/env bash
# Creates the two simulated locks a first start shows: one on the HID link and
# one on the USB link, with different PIDs. The USB one has its developer PIN
# changed already, so the device tree offers to verify it; the HID one still
# has its factory PINs. Usage: demo-locks.sh PATH-TO-velkor-sim
set -euo pipefail
sim="${1:?usage: demo-locks.sh PATH-TO-velkor-sim}"
"$sim" new demo-hid --pid 0x13572468 --link hid
# Made in the drawer and plugged in once its PIN is set, so no program sees it half done.
"$sim" new demo-usb --pid 0x24681357 --link usb
"$sim" unplug demo-usb
"$sim" pin demo-usb developer 141421356237309504880168
"$sim" plug demo-usb
