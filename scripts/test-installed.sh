#!/usr/bin/env bash
# The Debian package as a workstation gets it. Runs as root (CI does):
#   scripts/test-installed.sh PACKAGE.deb
# Installs the package with dpkg, points the administrator's settings file at
# a private MariaDB server, and logs a new unprivileged user in to a desktop
# session (session bus, Xfce's panel as the tray). The watcher is started as
# the session starts it, by the autostart entry's Exec line. Checks that the
# user's suite folder is made as documented, that the start is recorded in
# the audit table under that user, that a notice is announced, and that a
# second start leaves one watcher. Then removes the package (purge), the user
# and everything else it made.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "${1:?usage: test-installed.sh PACKAGE.deb}")
[ "$(id -u)" = 0 ] || { echo "test-installed: must run as root" >&2; exit 1; }

app=cz.vorna05.oznamky
user=oznamkytest
database=ozinstalled

fail() {
  echo "test-installed: FAIL: $*" >&2
  for log in "${work:-/nonexistent}"/user/session/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  [ -s "${work:-/nonexistent}/watcher.log" ] && { echo "--- watcher" >&2; cat "$work/watcher.log" >&2; }
  exit 1
}
step() { echo "test-installed: $*"; }

if dpkg-query -W -f='${Status}' oznamky 2>/dev/null | grep -q 'install ok installed'; then
  fail "oznamky is installed already; this test installs and removes it itself"
fi
if id "$user" >/dev/null 2>&1; then
  fail "user $user exists already"
fi

work=$(mktemp -d /tmp/oznamky-installed.XXXXXX)
chmod 755 "$work"
installed=0
made_user=0
watcher=""
cleanup() {
  set +e
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
  [ -d "$work/user/session" ] && runuser -u "$user" -- "$work/bin/test-session.sh" stop "$work/user/session"
  "$root/scripts/mariadb-server.sh" stop "$work/db" >/dev/null 2>&1
  if [ $installed = 1 ]; then
    rm -f /etc/vorna05/oznamky.INI
    dpkg --purge oznamky >/dev/null
  fi
  [ $made_user = 1 ] && userdel -r "$user" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() { # seconds, command...
  local tries=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

step "installing $(basename "$deb")"
dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
installed=1
[ -x /usr/bin/oznamky ] || fail "no launcher in /usr/bin"
autostart=/etc/xdg/autostart/$app.desktop
[ -f "$autostart" ] || fail "no autostart entry"
[ -f /usr/share/applications/$app.desktop ] || fail "no menu entry"

step "a MariaDB server with the watcher's tables"
sql() { "$root/scripts/mariadb-server.sh" sql "$work/db" "$database" -N -B "$@"; }
"$root/scripts/mariadb-server.sh" start "$work/db" >/dev/null
port=$(cat "$work/db/port")
"$root/scripts/mariadb-server.sh" sql "$work/db" \
  -e "CREATE DATABASE $database DEFAULT CHARACTER SET cp1250"
sql <"$root/scripts/sql/schema.sql"

step "the administrator's settings: the shared file and a template of the watch settings"
printf '[LogOn]\r\nIP=127.0.0.1\r\nSQLport=%s\r\nUser=oz\r\nPassword=ozheslo\r\nDatabase=%s\r\nCisloPC=12\r\n' \
  "$port" "$database" >/etc/vorna05/vorna05.ini
printf '[TForm1]\r\nsuiSpinEdit3_Text=12\r\nsuiSpinEdit4_Text=1\r\nsuicheckbox1_checked=False\r\n' \
  >/etc/vorna05/oznamky.INI

step "a new user logs in to a desktop session"
useradd --create-home --shell /bin/sh "$user"
made_user=1
home=$(getent passwd "$user" | cut -d: -f6)
mkdir -p "$work/bin" "$work/user"
cp "$root/scripts/test-session.sh" "$work/bin/"
chmod 755 "$work/bin" "$work/bin/test-session.sh"
chown "$user" "$work/user"
mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
# What a display manager gives a session, no more.
as_user=(runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh
  PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8)
in_session=("${as_user[@]}" "$work/bin/test-session.sh" run "$work/user/session")
"${as_user[@]}" "$work/bin/test-session.sh" start "$work/user/session" x11 || fail "no desktop session"

# The session starts the autostart entry's command line (no field codes in it).
exec_line=$(sed -n 's/^Exec=//p' "$autostart" | head -n1)
[ -n "$exec_line" ] || fail "the autostart entry has no Exec line"
case "$exec_line" in *%*) fail "unexpected field code in Exec=$exec_line" ;; esac
try_exec=$(sed -n 's/^TryExec=//p' "$autostart" | head -n1)
[ -z "$try_exec" ] || "${in_session[@]}" sh -c "command -v $try_exec" >/dev/null ||
  fail "TryExec=$try_exec is not found on the session's PATH"

watchers() { pgrep -u "$user" -x oznamky || true; }
# Conditions for wait_for are functions: an argument's "$(...)" would be
# expanded once, before the first try.
watcher_runs() { [ -n "$(watchers)" ]; }
no_watcher() { [ -z "$(watchers)" ]; }
step "login: $exec_line"
"${in_session[@]}" sh -c "exec $exec_line" >"$work/watcher.log" 2>&1 &
wait_for 20 watcher_runs || fail "the watcher did not start"
watcher=$(watchers)

step "the start is recorded in the audit table as the user"
audit() { [ "$(sql -e 'select concat(modul, "/", pc, "/", computeruser) from historiem')" = "Oznamky/12/$user" ]; }
wait_for 20 audit || fail "no audit row for $user: $(sql -e 'select * from historiem')"

step "the user's suite folder"
suite=$home/.local/share/vorna05
[ "$(readlink "$suite/oznamky/oznamky")" = /usr/libexec/vorna05/oznamky/oznamky ] ||
  fail "the program is not linked into $suite/oznamky"
[ "$(readlink "$suite/vorna05.ini")" = /etc/vorna05/vorna05.ini ] ||
  fail "$suite/vorna05.ini does not lead to the shared settings file"
[ -f "$suite/oznamky/oznamky.INI" ] && [ ! -L "$suite/oznamky/oznamky.INI" ] ||
  fail "the watch settings were not copied from the template"
[ "$(stat -c %U "$suite/oznamky/oznamky.INI")" = "$user" ] || fail "the watch settings are not the user's"
[ "$(stat -c %a "$suite")" = 700 ] || fail "$suite is open to other users"

step "a notice for workstation 12 is announced"
sql -e "INSERT INTO oznamky (doklad, ztypdokladu, znazevm, odeslano, firma, propc)
        VALUES ('1071990001', 23, 'Příkaz', NOW(), 'Škoda Žďár s.r.o.', '12')"
announced() { [ "$(sql -e 'select count(*) from oznamky where avizovano is not null')" = 1 ]; }
wait_for 20 announced || fail "the notice was not announced"
# The statement is saved just after the stamp the test saw.
dotaz_users() { [ "$(stat -c %U "$suite/oznamky/dotaz.txt" 2>/dev/null)" = "$user" ]; }
wait_for 10 dotaz_users || fail "dotaz.txt is not in the user's suite folder"

step "its icon is in the session's tray"
tray_items() {
  "${in_session[@]}" dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems |
    grep -o 'StatusNotifierItem' | wc -l
}
one_tray_item() { [ "$(tray_items)" = 1 ]; }
wait_for 10 one_tray_item || fail "the tray holds $(tray_items) icons"

step "a second start leaves one watcher, renews the program's link, keeps the user's own settings"
# the user's own settings file in place of the link; a link left by an
# installation elsewhere
"${as_user[@]}" sh -c "rm '$suite/vorna05.ini' && cp /etc/vorna05/vorna05.ini '$suite/vorna05.ini' &&
  echo '; mine' >>'$suite/vorna05.ini' && ln -sfn /opt/elsewhere/oznamky '$suite/oznamky/oznamky'"
status=0
timeout 20 "${in_session[@]}" sh -c "exec $exec_line" >"$work/second.log" 2>&1 || status=$?
[ $status = 0 ] && [ ! -s "$work/second.log" ] ||
  fail "the second start did not end quietly (status $status): $(cat "$work/second.log")"
[ "$(watchers)" = "$watcher" ] || fail "watchers now: $(watchers | tr '\n' ' ')"
[ "$(tray_items)" = 1 ] || fail "the tray holds $(tray_items) icons"
[ "$(sql -e 'select count(*) from historiem')" = 1 ] || fail "the second start was recorded"
[ "$(readlink "$suite/oznamky/oznamky")" = /usr/libexec/vorna05/oznamky/oznamky ] ||
  fail "the program's link was not renewed"
[ ! -L "$suite/vorna05.ini" ] && grep -q '^; mine' "$suite/vorna05.ini" ||
  fail "the user's own settings file was replaced"

step "log-out"
kill "$watcher"
wait_for 10 no_watcher || fail "the watcher did not end"
watcher=""
"${as_user[@]}" "$work/bin/test-session.sh" stop "$work/user/session"

step "removing the package"
rm -f /etc/vorna05/oznamky.INI
dpkg --purge oznamky >/dev/null || fail "dpkg --purge failed"
installed=0
for f in /usr/bin/oznamky /usr/libexec/vorna05 /etc/vorna05 "$autostart" \
  /usr/share/applications/$app.desktop /usr/share/metainfo/$app.metainfo.xml; do
  [ ! -e "$f" ] || fail "$f is left after the purge"
done
step "passed"
