#!/usr/bin/env bash
# Builds the Debian packages from debian/ as scripts/package.sh does, unpacks
# them into a scratch root and runs the programs from there, as an installed
# system would hold them; checks what each package declares and holds, and the
# library's symbols file against what the packaged library exports.
#   package_test.sh SOURCE_DIR
# Exits 77 (skipped) when the packaging tools are missing: the package build
# compiles the whole project once more, so only a machine that has them
# (scripts/package.sh installs them) pays for it.
set -euo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in dh dpkg-buildpackage dpkg-deb objdump; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/package.sh installs it)"; exit 77; }
done

work=$(mktemp -d /tmp/velkor-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$source_dir/scripts/build-debs.sh" "$work/dist" "$work/build" >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log"; fail "the package build failed"; }

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() { ls "$work/dist/$1_"*"_$arch.deb" 2>/dev/null | head -n 1; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }

root=$work/root
for package in libvelkorlock1 libvelkorlock-dev velkor-tools velkor-devtool; do
    [ -n "$(deb "$package")" ] || fail "no package $package for $arch"
    dpkg-deb -x "$(deb "$package")" "$root"
done
for package in libvelkorlock1 velkor-tools velkor-devtool; do
    [ -n "$(deb "$package-dbgsym")" ] || fail "no debug symbols package of $package"
done

# What each package declares: dependents get ">=" the library version that
# introduced what they use, the command line needs no Qt, the window its tools.
for package in libvelkorlock1 libvelkorlock-dev; do
    [ "$(field "$package" Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
done
for package in velkor-tools velkor-devtool; do
    field "$package" Depends | grep -Eq 'libvelkorlock1 \(>= [0-9.]+\)' ||
        fail "$package does not depend on libvelkorlock1 by version: $(field "$package" Depends)"
done
if field velkor-tools Depends | grep -qi qt; then fail "velkor-tools depends on Qt: $(field velkor-tools Depends)"; fi
field velkor-devtool Depends | grep -q 'velkor-tools (= ' || fail "velkor-devtool does not depend on velkor-tools"
field velkor-devtool Recommends | grep -q 'fonts-noto-cjk | fonts-wqy-microhei' || fail "velkor-devtool recommends no CJK font"

# What they hold, each file in its package.
holds() {
    local package=$1
    shift
    local listing
    listing=$(dpkg-deb -c "$(deb "$package")" | awk '{ print $6 }')
    for file in "$@"; do
        grep -qx "./$file" <<<"$listing" || fail "$package lacks $file"
    done
}
holds libvelkorlock1 "usr/lib/$multiarch/libvelkorlock.so.1"
holds libvelkorlock-dev "usr/lib/$multiarch/libvelkorlock.so" usr/include/velkor/vk_api.h usr/include/velkor/vk_status.h \
    usr/include/velkor/r4_api.h "usr/lib/$multiarch/pkgconfig/velkorlock.pc" \
    "usr/lib/$multiarch/cmake/VelkorLock/VelkorLockConfig.cmake" usr/share/man/man3/velkor-lockapi.3.gz \
    usr/share/doc/libvelkorlock-dev/examples/lock_example.c usr/share/doc/libvelkorlock-dev/examples/CMakeLists.txt
holds velkor-tools usr/bin/velkor-cli usr/bin/velkor-sim lib/udev/rules.d/70-velkor-locks.rules \
    usr/share/man/man1/velkor-cli.1.gz usr/share/man/man1/velkor-sim.1.gz usr/share/doc/velkor-tools/README.Debian
holds velkor-devtool usr/bin/velkor-devtool usr/share/applications/io.velkor.DevTool.desktop \
    usr/share/metainfo/io.velkor.DevTool.metainfo.xml usr/share/velkor/errorcode.xml \
    usr/share/velkor/lang/translation.xml usr/share/man/man1/velkor-devtool.1.gz
if find "$root" -name '*tmpfiles*' | grep -q .; then fail "a tmpfiles entry is packaged"; fi

# The window runs on the packaged shared library, not on a copy of its own.
export LD_LIBRARY_PATH=$root/usr/lib/$multiarch
ldd "$root/usr/bin/velkor-devtool" | grep -q "libvelkorlock.so.1 => $root/usr/lib/$multiarch/" ||
    fail "velkor-devtool does not load the packaged libvelkorlock.so.1"
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
for program in velkor-devtool velkor-cli velkor-sim; do
    said=$("$root/usr/bin/$program" --version)
    grep -q "^$program $version" <<<"$said" || fail "$program --version said: $said"
done

# The unpacked programs on a simulated lock of the test's own.
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config VELKOR_SIM_DIR=$work/sim
"$root/usr/bin/velkor-sim" new packaged --pid 0x00C0FFEE >/dev/null
"$root/usr/bin/velkor-cli" list | grep -qi c0ffee || fail "velkor-cli list does not show the simulated lock"

"$here/check_symbols.sh" "$source_dir/debian/libvelkorlock1.symbols" "$root/usr/lib/$multiarch/libvelkorlock.so.1"
echo "packages built, unpacked and run"
