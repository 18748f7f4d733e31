#!/usr/bin/env bash
# Builds the Debian packages from a build tree with CPack, unpacks them into a
# temporary root and runs the programs from there, as an installed system
# would hold them.
#   package_test.sh BUILD_DIR
# Exits 77 (skipped) when the packaging tools are missing.
set -euo pipefail
build=$1

for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/package.sh installs it)"; exit 77; }
done

work=$(mktemp -d /tmp/velkor-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/dist" -D CPACK_OUTPUT_FILE_PREFIX="$work/dist" \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }

root=$work/root
for package in velkor-devtool libvelkorlock1 libvelkorlock-dev; do
    deb=$(ls "$work/dist/${package}_"*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || fail "no package $package"
    dpkg-deb -x "$deb" "$root"
done

# What each package declares and holds.
dpkg-deb -f "$work/dist/velkor-devtool_"*.deb Depends | grep -q libvelkorlock1 ||
    fail "velkor-devtool does not depend on libvelkorlock1"
dpkg-deb -f "$work/dist/libvelkorlock-dev_"*.deb Depends | grep -q libvelkorlock1 ||
    fail "libvelkorlock-dev does not depend on libvelkorlock1"
for file in usr/bin/velkor-devtool usr/bin/velkor-sim usr/share/velkor/errorcode.xml \
    usr/share/velkor/lang/translation.xml usr/share/applications/velkor-devtool.desktop \
    usr/share/icons/hicolor/scalable/apps/velkor-devtool.svg usr/share/metainfo/io.velkor.DevTool.metainfo.xml \
    lib/udev/rules.d/70-velkor-locks.rules usr/include/velkor/vk_api.h usr/include/velkor/vk_status.h; do
    [ -e "$root/$file" ] || [ -e "$root/usr/$file" ] || fail "missing from the packages: $file"
done
[ -n "$(find "$root/usr/lib" -name libvelkorlock.so.1)" ] || fail "missing from the packages: libvelkorlock.so.1"
# Man pages are made where help2man is; Debian keeps them compressed.
if command -v help2man >/dev/null; then
    for program in velkor-devtool velkor-cli velkor-sim; do
        gzip -t "$root/usr/share/man/man1/$program.1.gz" 2>/dev/null || fail "no compressed man page of $program"
    done
fi

for program in velkor-devtool velkor-sim; do
    version=$("$root/usr/bin/$program" --version)
    [ "$version" = "$program $(cat "$build/packaging/version")" ] || fail "$program --version said: $version"
done

# The unpacked programs on a simulated lock of the test's own.
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export VELKOR_SIM_DIR=$work/sim
"$root/usr/bin/velkor-sim" new packaged --pid 0x00C0FFEE >/dev/null
"$root/usr/bin/velkor-sim" list | grep -q packaged || fail "velkor-sim does not list its lock"
if [ -x "$root/usr/bin/velkor-cli" ]; then
    "$root/usr/bin/velkor-cli" --version | grep -q "$(cat "$build/packaging/version")" || fail "velkor-cli --version"
    "$root/usr/bin/velkor-cli" list | grep -qi c0ffee || fail "velkor-cli list does not show the simulated lock"
fi
echo "packages built, unpacked and run"
