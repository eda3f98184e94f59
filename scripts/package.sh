#!/usr/bin/env bash
# Builds the Debian package of the watcher and checks it.
#   scripts/package.sh [BUILD_DIR]        (default: build-package/)
# Builds the program with Debian's compiler and linker flags, makes
# BUILD_DIR/oznamky_<version>_<arch>.deb with CPack and checks it with
# desktop-file-validate, appstreamcli and lintian; the last line printed is
# the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-package}")

if [ "$(id -u)" = 0 ]; then
  "$root/scripts/install-deps.sh"
else
  "$root/scripts/install-deps.sh" 2>/dev/null || sudo "$root/scripts/install-deps.sh"
fi

# Debian's hardening (stack protector, fortified calls, read-only relocations)
# as every Debian package has it; no build type of CMake's on top.
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
export CXXFLAGS LDFLAGS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DOZ_BUILD_TESTS=OFF -DOZ_BUILD_BENCH=OFF -DOZ_WERROR=ON >/dev/null
cmake --build "$build"
rm -f "$build"/oznamky_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/oznamky_*.deb)

# What the package holds, as the desktop and the software centres read it.
tree="$build/package-check"
rm -rf "$tree"
dpkg-deb -x "$deb" "$tree"
app=cz.vorna05.oznamky
desktop-file-validate "$tree/usr/share/applications/$app.desktop"
desktop-file-validate "$tree/etc/xdg/autostart/$app.desktop"
grep -qx 'X-GNOME-Autostart-enabled=true' "$tree/etc/xdg/autostart/$app.desktop"
appstreamcli validate --no-net --pedantic "$tree/usr/share/metainfo/$app.metainfo.xml"
appstreamcli validate-tree --no-net "$tree"
for size in 16 22 24 32 48 64 128 256; do
  png="$tree/usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || {
    echo "package: icon $png is not ${size}x${size}" >&2
    exit 1
  }
done
# The scalable icon is drawn by hand after the program's own drawing: the
# two must look alike.
rsvg-convert -w 256 -h 256 "$tree/usr/share/icons/hicolor/scalable/apps/$app.svg" \
  -o "$build/svg-256.png"
# (compare exits 1 when the pictures differ at all)
difference=$({ compare -metric RMSE "$build/svg-256.png" \
  "$tree/usr/share/icons/hicolor/256x256/apps/$app.png" null: 2>&1 || true; } |
  sed 's/.*(\(.*\))/\1/')
awk -v d="$difference" 'BEGIN { exit !(d < 0.03) }' || {
  echo "package: the SVG icon differs from the program's drawing (RMSE $difference)" >&2
  exit 1
}

# Errors fail the build; the warnings left are explained in packaging/README.md
# and listed in packaging/lintian-warnings, any other fails too.
lintian_out="$build/lintian.txt"
lintian --fail-on none --info "$deb" >"$lintian_out" 2>&1 || true
cat "$lintian_out" >&2
if grep -q '^E: ' "$lintian_out"; then
  echo "package: lintian reports errors" >&2
  exit 1
fi
unexpected=$(grep '^W: ' "$lintian_out" | awk '{print $3}' | sort -u |
  grep -vxF -f <(grep -v '^#' "$root/packaging/lintian-warnings" | sed '/^$/d') || true)
if [ -n "$unexpected" ]; then
  echo "package: lintian warnings not explained in packaging/README.md: $unexpected" >&2
  exit 1
fi
echo "$deb"
