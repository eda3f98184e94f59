#!/usr/bin/env bash
# The watcher against a private local MariaDB filled with demo notices.
#   scripts/demo.sh           build, start the database, fill it once, run the watcher
#   scripts/demo.sh notice    add one new notice for the demo workstation (while it runs)
#   scripts/demo.sh stop      stop the demo database
#   scripts/demo.sh --cluster [run|notice|stop]
#                             the same against a three-node Galera cluster
#                             behind HAProxy (scripts/cluster.sh, in .demo/cluster)
# Everything lives in .demo/ of the checkout: the database, and an installation
# laid out as on a workstation (.demo/install/vorna05.ini shared by the suite,
# .demo/install/oznamky/ with the program and its INI file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/.demo
db=$demo/mariadb
cluster=$demo/cluster
install=$demo/install
pc=12

on_cluster=0
if [ "${1:-}" = --cluster ]; then
  on_cluster=1
  shift
fi

sql() {
  if [ $on_cluster = 1 ]; then
    "$root/scripts/cluster.sh" sql "$cluster" 0 --default-character-set=cp1250 "$@"
  else
    "$root/scripts/mariadb-server.sh" sql "$db" --default-character-set=cp1250 "$@"
  fi
}

case "${1:-run}" in
stop)
  if [ $on_cluster = 1 ]; then
    "$root/scripts/cluster.sh" stop "$cluster"
  else
    "$root/scripts/mariadb-server.sh" stop "$db"
  fi
  exit 0
  ;;
notice)
  python3 "$root/scripts/demo-data.py" notice "$pc" | sql vorna
  echo "A new notice for workstation $pc is in the demo database."
  exit 0
  ;;
run) ;;
*)
  echo "usage: scripts/demo.sh [--cluster] [run|notice|stop]" >&2
  exit 2
  ;;
esac

if [ "$(id -u)" = 0 ]; then
  "$root/scripts/install-deps.sh"
else
  "$root/scripts/install-deps.sh" 2>/dev/null || sudo "$root/scripts/install-deps.sh"
fi
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target oznamky

if [ $on_cluster = 1 ]; then
  # The cluster loads the schema and the demo notices itself, once.
  CLUSTER_DEMO_PC=$pc "$root/scripts/cluster.sh" start "$cluster"
  port=$(cat "$cluster/port")
else
  "$root/scripts/mariadb-server.sh" start "$db"
  port=$(cat "$db/port")
  if ! sql -e 'use vorna' 2>/dev/null; then
    sql -e 'CREATE DATABASE vorna DEFAULT CHARACTER SET cp1250'
    sql vorna <"$root/scripts/sql/schema.sql"
    python3 "$root/scripts/demo-data.py" fill "$pc" | sql vorna
  fi
fi

mkdir -p "$install/oznamky"
cp "$root/build/bin/oznamky" "$install/oznamky/oznamky"
cat >"$install/vorna05.ini" <<INI
[LogOn]
IP=127.0.0.1
SQLport=$port
User=oz
Password=ozheslo
Database=vorna
CisloPC=$pc
INI
if [ ! -f "$install/oznamky/oznamky.INI" ]; then
  printf '[TForm1]\r\nsuiSpinEdit1_Text=0\r\nsuiSpinEdit2_Text=0\r\nsuiSpinEdit3_Text=%s\r\nsuicheckbox1_checked=True\r\nsuiSpinEdit4_Text=60\r\n' \
    "$pc" >"$install/oznamky/oznamky.INI"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop: give the watcher a virtual one with a tray.
  "$root/scripts/test-display.sh" start "$demo/display"
  export DISPLAY
  DISPLAY=$(cat "$demo/display/display")
  trap '"$root/scripts/test-display.sh" stop "$demo/display"' EXIT
  echo "No desktop found: running on the virtual display $DISPLAY."
fi
if [ $on_cluster = 1 ]; then
  echo "Demo cluster through HAProxy on 127.0.0.1:$port (user oz, password ozheslo); workstation $pc."
  echo "Its nodes: scripts/cluster.sh status $cluster"
  echo "Add a notice with: scripts/demo.sh --cluster notice"
else
  echo "Demo database on 127.0.0.1:$port (user oz, password ozheslo); workstation $pc."
  echo "Add a notice with: scripts/demo.sh notice"
fi
cd "$install/oznamky"
./oznamky
