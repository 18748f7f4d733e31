#!/usr/bin/env bash
# Builds the Debian packages from debian/ into dist/ (libvelkorlock1,
# libvelkorlock-dev, velkor-tools, velkor-devtool and their -dbgsym packages)
# and checks them with lintian, desktop-file-validate and appstreamcli.
# Installs the build dependencies and the packaging tools it needs with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

tools=(debhelper dpkg-dev lintian desktop-file-utils appstream help2man)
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

desktop-file-validate packaging/io.velkor.DevTool.desktop
appstreamcli validate --no-net --pedantic packaging/io.velkor.DevTool.metainfo.xml packaging/io.velkor.Tools.metainfo.xml

rm -rf dist
scripts/build-debs.sh dist

# Any error or warning of lintian fails the build.
lintian --fail-on error,warning --tag-display-limit 0 dist/*.changes
ls -l dist/*.deb
