#!/usr/bin/env bash
# Cross-compiles the watcher and its test programs for 64-bit Windows against
# what scripts/windows-toolchain.sh built, and lays out an installation:
#   build-windows/deploy/oznamky/   oznamky.exe, the DLLs it loads, Qt's
#                                   plugins, Qt's Czech texts, the fonts
# Usage: scripts/windows-build.sh [PREFIX]
#   PREFIX as for windows-toolchain.sh; OZ_WINDOWS_BUILD names the build
#   folder (default build-windows in the checkout), OZ_JOBS the parallel jobs.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
PREFIX=${1:-${OZ_WINDOWS_PREFIX:-$HOME/.cache/oznamky-windows}}
BUILD=${OZ_WINDOWS_BUILD:-$repo/build-windows}
JOBS=${OZ_JOBS:-2}
triple=x86_64-w64-mingw32

if [ ! -e "$PREFIX/stamps/qtmultimedia" ]; then
  echo "windows-build: no Windows toolchain in $PREFIX; run scripts/windows-toolchain.sh first" >&2
  exit 1
fi
PREFIX=$(cd "$PREFIX" && pwd)

log() { printf '[windows-build %s] %s\n' "$(date +%H:%M:%S)" "$*"; }

# The libraries' pkg-config files, and nothing of the build machine's.
export PKG_CONFIG_LIBDIR="$PREFIX/mariadb/lib/pkgconfig:$PREFIX/openssl/lib/pkgconfig"
export PKG_CONFIG_PATH=

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
t0=$SECONDS
cmake -S "$repo" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DOZ_WINDOWS_PREFIX="$PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOZ_WERROR=ON -DOZ_BUILD_BENCH=OFF "${launcher[@]}"
nice cmake --build "$BUILD" --parallel "$JOBS"
log "built in $(((SECONDS - t0) / 60))m$(((SECONDS - t0) % 60))s"

# Where the DLLs of the program and of its plugins come from; Windows' own
# DLLs are found in none of these and stay out.
dll_dirs=(
  "$PREFIX/qt/bin" "$PREFIX/mariadb/lib/mariadb" "$PREFIX/openssl/bin"
  "$(dirname "$($triple-g++-posix -print-libgcc-file-name)")" "/usr/$triple/lib"
)

find_dll() {
  local d
  for d in "${dll_dirs[@]}"; do
    # The import tables name DLLs in any case.
    local hit
    hit=$(find "$d" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    if [ -n "$hit" ]; then
      echo "$hit"
      return
    fi
  done
}

# copy_with_dlls FILE DEST: the file, and every DLL it needs that is not
# Windows' own, into the installation's top folder.
copy_with_dlls() {
  mkdir -p "$2"
  cp "$1" "$2/"
  local dll path
  for dll in $($triple-objdump -p "$1" | awk '/DLL Name:/ { print $3 }'); do
    [ -e "$deploy/$dll" ] && continue
    path=$(find_dll "$dll")
    [ -n "$path" ] || continue
    copy_with_dlls "$path" "$deploy"
  done
}

deploy=$BUILD/deploy/oznamky
rm -rf "$deploy"
mkdir -p "$deploy"
copy_with_dlls "$BUILD/bin/oznamky.exe" "$deploy"
# The build keeps its debug information; the installation does without.
$triple-strip --strip-debug "$deploy/oznamky.exe"
# Qt's plugins: the Windows screen, the native look, reading the icon and
# picture formats (printing is built into Qt's library on Windows); sound
# backends where Qt Multimedia has them as plugins.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll \
  imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll; do
  if [ ! -e "$PREFIX/qt/plugins/$plugin" ]; then
    echo "windows-build: Qt plugin $plugin was not built" >&2
    exit 1
  fi
  copy_with_dlls "$PREFIX/qt/plugins/$plugin" "$deploy/$(dirname "$plugin")"
done
for plugin in "$PREFIX"/qt/plugins/multimedia/*.dll; do
  [ -e "$plugin" ] && copy_with_dlls "$plugin" "$deploy/multimedia"
done
# Qt finds its plugins and texts beside the program, not where it was built.
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$deploy/qt.conf"
mkdir -p "$deploy/translations"
cp /usr/share/qt6/translations/qtbase_cs.qm "$deploy/translations/"
# Free fonts of the names and metrics the windows use (Wine's), loaded when
# the system lacks them.
mkdir -p "$deploy/fonts"
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
  /usr/share/wine/fonts/ms_sans_serif.ttf "$deploy/fonts/"
log "installation laid out in $deploy:"
(cd "$deploy" && find . -type f | sort | sed 's/^\.\//  /')
