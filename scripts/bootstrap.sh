#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quick when everything is already there: apt is only asked for what is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n libqt5svg5
    libtinyxml2-dev libtommath-dev libssl-dev libudev-dev
    libcli11-dev nlohmann-json3-dev help2man jq python3
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev
    openssl xvfb xauth fonts-wqy-microhei dpkg-dev clang-format-16
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
echo "bootstrap: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
