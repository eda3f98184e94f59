#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and
# benchmark. Safe to run again; must run as root.
#   install-deps.sh --windows   also what the Windows build under Wine needs
#                               (scripts/windows-toolchain.sh runs it so)
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # Qt 6 and its runtime pieces
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins qt6-translations-l10n libxcb1-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-wine fonts-dejavu-core
  # database
  libmariadb-dev libssl-dev mariadb-server mariadb-client openssl
  # collation keys for sorting text (ICU)
  libicu-dev
  # a Galera cluster behind HAProxy (scripts/cluster.sh); state transfer by
  # mariabackup over socat, ss for the transfer scripts' port checks
  galera-4 haproxy mariadb-backup socat iproute2
  # desktop for tests and the demo
  xvfb xauth x11-utils trayer openbox xdotool
  # the fleet harness's clicks on the tray (scripts/soak.sh)
  python3-xlib
  # today's desktops for tests: a session bus with Xfce's panel as the
  # StatusNotifierItem tray, Weston with XWayland, Qt's Wayland platform
  dbus-daemon xfce4-panel weston xwayland qt6-wayland imagemagick
  # the Debian package and its checks
  dpkg-dev desktop-file-utils appstream lintian librsvg2-bin
  # servers and tools the tests talk to
  python3 python3-pyftpdlib dovecot-pop3d curl openssl
  pdftk-java qpdf poppler-utils zbar-tools zint
)
if [ "${1:-}" = --windows ]; then
  packages+=(
    # cross compiler (POSIX threads, which Qt needs), Wine to run the result
    g++-mingw-w64-x86-64-posix mingw-w64 wine wine64
    # kill, which ends the machine's programs the tests under Wine started
    procps
    # the tablet headers Debian's Qt sources leave out (their licence), from Wine
    libwine-dev
    # unpacking Debian's sources of OpenSSL, MariaDB and Qt, and building them
    dpkg-dev xz-utils perl make
    # the host's Qt tools serve the cross build of Qt; its shader compiler too
    qt6-shadertools-dev
    # the installation's screenshots
    imagemagick
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "install-deps: packages missing (${missing[*]}); run as root" >&2
  exit 1
fi

# The servers are started by the tests on private ports; keep the packages'
# own service start-up from running during installation.
own_policy=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
  chmod +x /usr/sbin/policy-rc.d
  own_policy=1
fi
trap '[ $own_policy = 1 ] && rm -f /usr/sbin/policy-rc.d' EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
