#!/usr/bin/env bash
# Builds what the Windows build of the watcher links against, from Debian's
# own sources, with Debian's MinGW-w64 cross compiler:
#   OpenSSL, MariaDB Connector/C, Qt (qtbase and qtmultimedia, the version of
#   the host's Qt, whose tools the cross build uses).
# Usage: scripts/windows-toolchain.sh [PREFIX]
#   PREFIX defaults to $OZ_WINDOWS_PREFIX or ~/.cache/oznamky-windows; it holds
#   the sources, the build folders and the installed libraries. A part that is
#   built is not built again (delete PREFIX/stamps/<part> to redo one).
#   OZ_JOBS sets the parallel jobs (default 2). Each part's wall and CPU
#   time goes to PREFIX/times.log (a part resumed after a stop logs the
#   resumed run's times).
# Needs root for the packages (apt-get); the machine's own apt configuration
# is left as it is: the source indexes live in PREFIX/apt.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
PREFIX=${1:-${OZ_WINDOWS_PREFIX:-$HOME/.cache/oznamky-windows}}
mkdir -p "$PREFIX"
PREFIX=$(cd "$PREFIX" && pwd)
JOBS=${OZ_JOBS:-2}
triple=x86_64-w64-mingw32
src=$PREFIX/src
build=$PREFIX/build
stamps=$PREFIX/stamps
times=$PREFIX/times.log
toolchain=$repo/cmake/mingw-w64.cmake
mkdir -p "$src" "$build" "$stamps"

log() { printf '[windows-toolchain %s] %s\n' "$(date +%H:%M:%S)" "$*"; }

# part NAME FUNCTION: runs FUNCTION once, timing it.
part() {
  local name=$1 fn=$2
  if [ -e "$stamps/$name" ]; then
    log "$name: already done"
    return
  fi
  log "$name: start"
  local t0=$SECONDS c0
  c0=$(cpu_seconds)
  "$fn"
  local dt=$((SECONDS - t0)) dc=$(($(cpu_seconds) - c0))
  # Wall time depends on what else the machine runs; CPU time does not.
  printf '%s %s wall %dm%02ds cpu %dm%02ds\n' "$(date -Is)" "$name" $((dt / 60)) $((dt % 60)) \
    $((dc / 60)) $((dc % 60)) >>"$times"
  touch "$stamps/$name"
  log "$name: done in $((dt / 60))m$((dt % 60))s, $((dc / 60))m$((dc % 60))s of CPU"
}

# CPU seconds (user and system) of the programs this script has run so far.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", ($16 + $17) / hz }' /proc/$$/stat
}

install_packages() {
  "$repo/scripts/install-deps.sh" --windows
}

# A private source list made from the Debian archives this machine already
# uses (same mirrors, deb-src instead of deb), with its own index folder.
aptdir=$PREFIX/apt
apt_opts=(
  -o "Dir::Etc::sourcelist=$aptdir/sources.list"
  -o "Dir::Etc::sourceparts=$aptdir/sources.list.d"
  -o "Dir::State::lists=$aptdir/lists"
  -o "Dir::Cache=$aptdir/cache"
  -o "APT::Get::List-Cleanup=0"
)

# The newest version of a source package that the mirror holds whole (a
# security archive may list sources it does not serve).
fetch_source() {
  local v
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -Vru); do
    if apt-get "${apt_opts[@]}" source --download-only -q "$1=$v"; then
      return
    fi
    log "$1 $v: not served, trying an older version"
  done
  echo "windows-toolchain: no version of source package $1 could be fetched" >&2
  exit 1
}

fetch_sources() {
  mkdir -p "$aptdir/lists/partial" "$aptdir/sources.list.d" "$aptdir/cache/archives/partial"
  apt-cache policy | awk '
    / [0-9]+ [a-z]+:\/\// && $NF == "Packages" { uri = $2; split($3, s, "/"); suite = s[1]; comp = s[2]; next }
    /release / && /o=Debian/ && uri != "" { print "deb-src " uri " " suite " " comp; uri = "" }
  ' | sort -u >"$aptdir/sources.list"
  if ! grep -q . "$aptdir/sources.list"; then
    echo "windows-toolchain: no Debian archive in the machine's apt configuration" >&2
    exit 1
  fi
  apt-get "${apt_opts[@]}" update -q
  cd "$src"
  # Connector/C is the libmariadb/ folder of the server's source package:
  # only the upstream tarball is needed.
  local p v
  for p in openssl qt6-base qt6-multimedia mariadb; do
    fetch_source "$p"
  done
  local d
  for d in openssl qt6-base qt6-multimedia; do
    rm -rf "$src/$d"
    dpkg-source -x "$(ls -v "$src"/${d}_*.dsc | tail -1)" "$src/$d"
  done
  rm -rf "$src/libmariadb" "$src/mariadb-tmp"
  mkdir -p "$src/mariadb-tmp"
  tar -xf "$(ls -v "$src"/mariadb_*.orig.tar.* | grep -v '\.asc$' | tail -1)" -C "$src/mariadb-tmp" \
    --wildcards '*/libmariadb/*'
  mv "$src"/mariadb-tmp/*/libmariadb "$src/libmariadb"
  rm -rf "$src/mariadb-tmp"
}

# A part cut short (the machine stopped, the session ended) goes on where it
# stopped: a build folder is configured once and its build resumes.
build_openssl() {
  if [ ! -f "$build/openssl/Makefile" ]; then
    rm -rf "$build/openssl"
    cp -a "$src/openssl" "$build/openssl"
    cd "$build/openssl"
    # The configuration folder is compiled in; on Windows it must be one only
    # an administrator can write, never a path of the build machine.
    # (Configure takes a drive letter for a relative path, so it is set below.)
    ./Configure mingw64 --cross-compile-prefix=$triple- --prefix="$PREFIX/openssl" \
      --libdir=lib shared no-tests
  fi
  cd "$build/openssl"
  make -j"$JOBS" build_libs OPENSSLDIR="C:/Program Files/Common Files/SSL" \
    ENGINESDIR="C:/Program Files/Common Files/SSL/engines-3" \
    MODULESDIR="C:/Program Files/Common Files/SSL/ossl-modules"
  make install_dev
}

build_mariadb() {
  # The non-blocking API (mysql_real_connect_start and the rest) is always
  # built; on Windows it runs each call on a fiber. The sign-in methods a
  # server may ask for are built in; the folder of loadable ones is compiled
  # in too, so it names one only an administrator can write.
  [ -f "$build/mariadb/build.ninja" ] ||
    cmake -S "$src/libmariadb" -B "$build/mariadb" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOZ_WINDOWS_PREFIX="$PREFIX" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX/mariadb" \
      -DWITH_SSL=OPENSSL -DOPENSSL_ROOT_DIR="$PREFIX/openssl" -DOPENSSL_USE_STATIC_LIBS=OFF \
      -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF -DWITH_MSI=OFF \
      -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC \
      -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC -DCLIENT_PLUGIN_DIALOG=STATIC \
      -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF \
      -DPLUGINDIR="C:/Program Files/Common Files/MariaDB/plugin"
  cmake --build "$build/mariadb" --parallel "$JOBS"
  cmake --install "$build/mariadb"
  write_mariadb_pc
}

# Connector/C installs no pkg-config file on Windows; the program's build
# finds it through one, as on Linux.
write_mariadb_pc() {
  local version
  version=$(awk -F'"' '/define MARIADB_PACKAGE_VERSION /{ print $2 }' \
    "$PREFIX/mariadb/include/mariadb/mariadb_version.h")
  mkdir -p "$PREFIX/mariadb/lib/pkgconfig"
  cat >"$PREFIX/mariadb/lib/pkgconfig/libmariadb.pc" <<PC
prefix=$PREFIX/mariadb
includedir=\${prefix}/include/mariadb
libdir=\${prefix}/lib/mariadb

Name: libmariadb
Description: MariaDB Connector/C for Windows
Version: $version
Cflags: -I\${includedir}
Libs: -L\${libdir} -llibmariadb
PC
}

qt_common=(
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOZ_WINDOWS_PREFIX="$PREFIX"
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
)

# The cross build runs the host's moc, rcc and uic: the sources must be of
# the host Qt's version.
check_qt_version() {
  local host theirs
  host=$(awk -F'"' '/set\(PACKAGE_VERSION /{ print $2; exit }' \
    /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6ConfigVersionImpl.cmake)
  theirs=$(awk -F'"' '/set\(QT_REPO_MODULE_VERSION /{ print $2; exit }' "$1/.cmake.conf")
  if [ "$host" != "$theirs" ]; then
    echo "windows-toolchain: the host's Qt is $host, the sources in $1 are $theirs" >&2
    exit 1
  fi
}

build_qtbase() {
  check_qt_version "$src/qt6-base"
  # Qt 6.4 builds its DirectWrite font engine and font database only
  # together with Direct2D, which this build leaves out, yet the Windows
  # print engine and platform plugin use them whenever DirectWrite is on:
  # give them the same condition as the rest of Qt, or Qt6PrintSupport.dll
  # and qwindows.dll do not link.
  sed -i 's/^#if QT_CONFIG(directwrite)$/#if QT_CONFIG(directwrite) \&\& QT_CONFIG(direct2d)/' \
    "$src/qt6-base/src/printsupport/platform/windows/qprintengine_win.cpp"
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$src/qt6-base/src/plugins/platforms/windows/qwindowsintegration.cpp"
  # Debian's Qt sources leave out the Wintab headers (their licence allows
  # no changes), which the Windows platform plugin needs for tablets; Wine's
  # headers of the same interface stand in, with the two macros of Wine's
  # own headers they use.
  wintab=$src/qt6-base/src/3rdparty/wintab
  mkdir -p "$wintab"
  if ! grep -qs 'Wine.s Wintab header outside Wine' "$wintab/wintab.h"; then
    {
      cat <<'SHIM'
/* Wine's Wintab header outside Wine: the macros it takes from Wine's own headers. */
#include <windows.h>
#ifndef DECL_WINELIB_TYPE_AW
#  ifdef UNICODE
#    define DECL_WINELIB_TYPE_AW(type) typedef type##W type;
#  else
#    define DECL_WINELIB_TYPE_AW(type) typedef type##A type;
#  endif
#endif
#ifndef API
#  define API WINAPI
#endif
SHIM
      cat /usr/include/wine/wine/windows/wintab.h
    } >"$wintab/wintab.h"
    cp /usr/include/wine/wine/windows/pktdef.h "$wintab/pktdef.h"
  fi
  if [ ! -f "$build/qtbase/build.ninja" ]; then
    rm -rf "$build/qtbase"
    mkdir -p "$build/qtbase"
    cd "$build/qtbase"
    "$src/qt6-base/configure" -prefix "$PREFIX/qt" -release -shared \
      -xplatform win32-g++ -device-option CROSS_COMPILE=$triple- -qt-host-path /usr \
      -nomake examples -nomake tests \
      -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype \
      -openssl-runtime -no-pkg-config -no-zstd -no-icu -no-glib \
      -no-feature-androiddeployqt -no-feature-direct2d \
      -no-opengl -no-feature-vulkan -no-feature-sql -no-feature-dbus -no-feature-xml \
      -- "${qt_common[@]}" -DOPENSSL_ROOT_DIR="$PREFIX/openssl"
  fi
  cmake --build "$build/qtbase" --parallel "$JOBS"
  cmake --install "$build/qtbase"
}

build_qtmultimedia() {
  check_qt_version "$src/qt6-multimedia"
  # Qt Multimedia compiles its video shaders with the shader tools, which
  # the cross build takes from the host (qt6-shadertools-dev) as it takes
  # moc; their CMake functions come with the host's tools package, which
  # Qt Multimedia looks for only beside the target's shader tools library.
  local lists=$src/qt6-multimedia/src/multimedia/CMakeLists.txt
  grep -q 'Qt6ShaderToolsTools' "$lists" ||
    sed -i 's/^find_package(Qt6 COMPONENTS ShaderTools)$/find_package(Qt6 OPTIONAL_COMPONENTS ShaderTools)/
/^find_package(Qt6 OPTIONAL_COMPONENTS ShaderTools)$/a\
if(NOT COMMAND qt_internal_add_shaders)\
  find_package(Qt6ShaderToolsTools CONFIG REQUIRED\
    PATHS "${QT_HOST_PATH_CMAKE_DIR}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)\
endif()' "$lists"
  # Its search for Media Foundation asks for Windows' spelling of the
  # libraries (Mf, Mfplat, ...); MinGW-w64's are lower case, and this file
  # system tells case.
  local mingwlib=/usr/$triple/lib wmf=()
  for l in MF:mf MFUUID:mfuuid MFPLAT:mfplat MFCORE:mfcore PROPSYS:propsys; do
    wmf+=("-DWMF_${l%%:*}_LIBRARY=$mingwlib/lib${l#*:}.a")
  done
  # Its Windows sources name some headers in Windows' spelling too
  # (<Mferror.h>, "QUrl.h"): a header of that name in Qt's include folder,
  # which the build searches, includes the one of MinGW-w64 or Qt.
  local mingwinc=/usr/$triple/include h found
  for h in $(grep -rhoE '#include [<"][A-Za-z0-9_]+\.h[>"]' "$src/qt6-multimedia/src/multimedia/windows" \
    "$src/qt6-multimedia/src/plugins/multimedia/windows" | sed 's/#include [<"]//; s/[>"]$//' | sort -u); do
    [ -e "$mingwinc/$h" ] && continue
    [ -n "$(find "$src/qt6-multimedia/src" -name "$h" -print -quit)" ] && continue
    [ -n "$(find "$PREFIX/qt/include" -mindepth 2 -maxdepth 2 -name "$h" -print -quit)" ] && continue
    found=$(find "$mingwinc" -maxdepth 1 -iname "$h" -printf '%f\n' | head -n1)
    [ -n "$found" ] ||
      found=$(cd "$PREFIX/qt/include" && find . -mindepth 2 -maxdepth 2 -iname "$h" -printf '%P\n' | head -n1)
    [ -n "$found" ] && printf '#include <%s>\n' "$found" >"$PREFIX/qt/include/$h"
  done
  [ -f "$build/qtmultimedia/build.ninja" ] ||
    cmake -S "$src/qt6-multimedia" -B "$build/qtmultimedia" -G Ninja "${qt_common[@]}" "${wmf[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX/qt" \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  cmake --build "$build/qtmultimedia" --parallel "$JOBS"
  cmake --install "$build/qtmultimedia"
}

main() {
  log "prefix $PREFIX, $JOBS jobs"
  part packages install_packages
  part sources fetch_sources
  part openssl build_openssl
  part mariadb build_mariadb
  part qtbase build_qtbase
  part qtmultimedia build_qtmultimedia
  log "done; times in $times:"
  cat "$times"
}

# Read whole before it runs, so that editing this file cannot change a run.
main "$@"
exit
