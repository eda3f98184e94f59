#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and
# benchmark. Safe to run again; must run as root.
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
  # servers and tools the tests talk to
  python3 python3-pyftpdlib dovecot-pop3d curl openssl
  pdftk-java qpdf poppler-utils zbar-tools zint
)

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
