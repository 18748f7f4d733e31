#!/usr/bin/env bash
# Builds the Debian packages (velkor-devtool, libvelkorlock1, libvelkorlock-dev)
# into dist/ from a release build installed under /usr, and checks them with
# lintian, desktop-file-validate and appstreamcli. Installs the packaging tools
# it needs with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

tools=(dpkg-dev lintian desktop-file-utils appstream help2man)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

desktop-file-validate packaging/velkor-devtool.desktop
appstreamcli validate --no-net --pedantic packaging/io.velkor.DevTool.metainfo.xml

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF >/dev/null
cmake --build build-package
rm -rf dist
(cd build-package && cpack -G DEB)

# lintian's errors fail the build; its warnings are shown.
lintian --fail-on error --no-tag-display-limit dist/*.deb
ls -l dist/*.deb
