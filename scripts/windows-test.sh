#!/usr/bin/env bash
# Runs the Windows build under Wine on this machine:
#   1. the test programs, through CTest, with the MariaDB server, the FTP,
#      HTTP and POP3 servers and the X displays started on this machine as
#      for the Linux suite (Wine's tray docks into the display's tray host);
#   2. the installation's oznamky.exe against a demo database: it writes its
#      audit row, polls and announces a new notice (the alert in the screen's
#      corner), and ends from its tray menu.
# Tests that cannot run under Wine are listed with the reason at the end.
# Usage: scripts/windows-test.sh [PREFIX] [tests|program]... [-- CTEST-ARGUMENT...]
#   (default both parts; e.g. "tests -- -R tst_mail" runs some tests). OZ_WINDOWS_BUILD as for windows-build.sh;
#   OZ_SCREENSHOT=FILE keeps a screenshot of the announced notice.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
PREFIX=${OZ_WINDOWS_PREFIX:-$HOME/.cache/oznamky-windows}
parts=()
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
  tests | program) parts+=("$1") ;;
  --)
    shift
    ctest_args=("$@")
    break
    ;;
  *) PREFIX=$1 ;;
  esac
  shift
done
[ ${#parts[@]} -gt 0 ] || parts=(tests program)
BUILD=${OZ_WINDOWS_BUILD:-$repo/build-windows}
deploy=$BUILD/deploy/oznamky
if [ ! -x "$deploy/oznamky.exe" ]; then
  echo "windows-test: no Windows build in $BUILD; run scripts/windows-build.sh first" >&2
  exit 1
fi
PREFIX=$(cd "$PREFIX" && pwd)

log() { printf '[windows-test %s] %s\n' "$(date +%H:%M:%S)" "$*"; }

# Wine of its own: a private prefix, no menu entries, no .NET or HTML engine
# downloads, no debug chatter.
export WINEPREFIX=${OZ_WINEPREFIX:-$BUILD/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
triple=x86_64-w64-mingw32
# The test programs find Qt's and the libraries' DLLs where they were built.
WINEPATH="$(winpath "$PREFIX/qt/bin");$(winpath "$PREFIX/mariadb/lib/mariadb");$(winpath "$PREFIX/openssl/bin")"
WINEPATH+=";$(winpath "$(dirname "$($triple-g++-posix -print-libgcc-file-name)")");$(winpath "/usr/$triple/lib")"
export WINEPATH
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  t0=$SECONDS
  wine wineboot -i >"$BUILD/wineboot.log" 2>&1
  wineserver -w
  log "Wine prefix made in $((SECONDS - t0))s"
fi

status=0

run_tests() {
  local t0=$SECONDS
  log "test programs under Wine"
  # Wine makes its windows (even Qt's hidden message windows) through X: the
  # tests that use no display of their own get a bare one.
  find "$BUILD/tests" -name '*.report.txt' -delete
  local bare=$BUILD/test-servers/wine-display
  # shellcheck disable=SC2064
  trap "'$repo/scripts/test-display.sh' stop '$bare'" EXIT
  "$repo/scripts/test-display.sh" start "$bare" notray
  if [ ${#ctest_args[@]} -gt 0 ]; then
    if ! DISPLAY=$(cat "$bare/display") ctest --test-dir "$BUILD" --output-on-failure -j2 "${ctest_args[@]}"; then
      status=1
    fi
  else
    # A Wine prefix has one tray, on the display of the program that started
    # Wine's server: the tray tests run last, each with a fresh server.
    local tray_tests='^(tst_tray|tst_traylater)$' t
    if ! DISPLAY=$(cat "$bare/display") ctest --test-dir "$BUILD" --output-on-failure -j2 -E "$tray_tests"; then
      status=1
    fi
    for t in tst_tray tst_traylater; do
      wineserver -k 2>/dev/null || true
      if ! DISPLAY=$(cat "$bare/display") ctest --test-dir "$BUILD" --output-on-failure -R "^$t\$"; then
        status=1
      fi
    done
  fi
  "$repo/scripts/test-display.sh" stop "$bare"
  trap - EXIT
  log "test programs: $((SECONDS - t0))s"
}

demo=$BUILD/demo
display_dir=$demo/display
db_dir=$demo/mariadb
pc=12
sql() { "$repo/scripts/mariadb-server.sh" sql "$db_dir" --default-character-set=cp1250 "$@"; }
scalar() { sql -N -B vorna -e "$1"; }

wine_pid=
tray_pid=
stop_program() {
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null || true
  if [ -n "$wine_pid" ] && kill -0 "$wine_pid" 2>/dev/null; then
    kill "$wine_pid" 2>/dev/null || true
  fi
  wineserver -k 2>/dev/null || true
  "$repo/scripts/test-display.sh" stop "$display_dir" || true
  "$repo/scripts/mariadb-server.sh" stop "$db_dir" || true
}

# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
  local until=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $until ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.5
  done
  return 1
}

fail() {
  echo "windows-test: oznamky.exe: $*" >&2
  [ -f "$demo/oznamky.log" ] && tail -20 "$demo/oznamky.log" >&2
  status=1
}

audit_written() {
  [ "$(scalar "select count(*) from historiem where mverze = '1.0.0.0'")" -ge 1 ]
}
announced() {
  [ -n "$(scalar "select avizovano from oznamky where id = $1 and avizovano is not null")" ]
}
# The notice's alert: a 350 × 100 window in the screen's bottom right corner.
alert_shown() {
  DISPLAY=$display xwininfo -root -children | grep -q ' 350x100+930+'
}
# icon_colours SCREENSHOT X Y: how many colours the 16 × 16 square around a
# point of the screenshot holds (1: nothing drawn there).
icon_colours() {
  convert "$1" -crop "16x16+$(($2 - 8))+$(($3 - 8))" +repage -format %k info:
}
tray_host_up() {
  DISPLAY=$display xdotool search --classname '^panel$' >/dev/null
}
# The program's tray icon: a window docked into the tray host's panel.
tray_icon_center() {
  local panel
  panel=$(DISPLAY=$display xdotool search --classname '^panel$' 2>/dev/null | head -1)
  [ -n "$panel" ] || return 1
  DISPLAY=$display xwininfo -id "$panel" -tree | awk '
    /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+$/ {
      split($(NF - 1), g, /[x+]/); split($NF, at, "+")
      if (g[1] >= 16 && g[1] <= 64) { print at[2] + int(g[1] / 2), at[3] + int(g[2] / 2); exit }
    }'
}

run_program() {
  local t0=$SECONDS
  log "oznamky.exe under Wine against the demo database"
  trap stop_program EXIT
  rm -rf "$demo/install"
  mkdir -p "$demo/install"
  "$repo/scripts/mariadb-server.sh" start "$db_dir"
  local port
  port=$(cat "$db_dir/port")
  sql -e 'DROP DATABASE IF EXISTS vorna; CREATE DATABASE vorna DEFAULT CHARACTER SET cp1250'
  sql vorna <"$repo/scripts/sql/schema.sql"
  python3 "$repo/scripts/demo-data.py" fill "$pc" | sql vorna
  # Every demo notice is old news: only the one added below is announced.
  scalar "update oznamky set avizovano = now() where avizovano is null"

  # An installation as on a workstation: the suite's settings beside the
  # program's folder, a poll every 2 seconds.
  cp -r "$deploy" "$demo/install/oznamky"
  printf '[LogOn]\r\nIP=127.0.0.1\r\nSQLport=%s\r\nUser=oz\r\nPassword=ozheslo\r\nDatabase=vorna\r\nCisloPC=%s\r\n' \
    "$port" "$pc" >"$demo/install/vorna05.ini"
  printf '[TForm1]\r\nsuiSpinEdit1_Text=0\r\nsuiSpinEdit2_Text=0\r\nsuiSpinEdit3_Text=%s\r\nsuicheckbox1_checked=False\r\nsuiSpinEdit4_Text=2\r\n' \
    "$pc" >"$demo/install/oznamky/oznamky.INI"

  # A desktop's layout: a window manager, and a tray host whose strip it
  # keeps out of the work area, so the alert stands above the tray.
  "$repo/scripts/test-display.sh" start "$display_dir" wm notray
  display=$(cat "$display_dir/display")
  DISPLAY=$display trayer --edge bottom --align right --widthtype pixel --width 200 \
    --heighttype pixel --height 32 --transparent false --SetPartialStrut true \
    >"$demo/trayer.log" 2>&1 &
  tray_pid=$!
  if ! wait_for 10 tray_host_up; then
    fail "the tray host did not start"
    return
  fi
  # A run killed earlier leaves its instance lock, and Wine hands its
  # process number to another process soon: the lock would look held.
  rm -f "$WINEPREFIX"/drive_c/users/*/oznamky-*.lock
  # A Czech workstation: Wine takes the locale's name from the environment.
  (cd "$demo/install/oznamky" && DISPLAY=$display LC_ALL=cs_CZ.UTF-8 WINEPATH='' exec wine oznamky.exe) \
    >"$demo/oznamky.log" 2>&1 &
  wine_pid=$!

  if wait_for 60 audit_written; then
    log "audit row: $(scalar "select modul, pc, ipadr, computeruser, computername, mdatumcas, mverze from historiem order by id desc limit 1")"
  else
    fail "no audit row with version 1.0.0.0"
    return
  fi
  python3 "$repo/scripts/demo-data.py" notice "$pc" | sql vorna
  local id
  id=$(scalar "select max(id) from oznamky")
  if wait_for 30 announced "$id"; then
    log "notice $id announced at $(scalar "select avizovano from oznamky where id = $id")"
  else
    fail "notice $id was not announced"
    return
  fi
  if wait_for 15 alert_shown; then
    log "alert shown in the screen's corner"
  else
    fail "no alert window in the screen's corner"
    return
  fi
  local icon
  icon=$(tray_icon_center) || true
  if [ -z "$icon" ]; then
    fail "no tray icon in the tray host"
    return
  fi
  # The icon blinks while notices wait: one of its phases shows the picture.
  local shot=$demo/screen.png drawn=
  for _ in $(seq 1 20); do
    DISPLAY=$display import -window root "$shot"
    # shellcheck disable=SC2086
    if [ "$(icon_colours "$shot" $icon)" -gt 1 ]; then
      drawn=1
      break
    fi
    sleep 0.25
  done
  if [ -z "$drawn" ]; then
    fail "the tray icon is never drawn"
    return
  fi
  log "tray icon drawn at $icon"
  if [ -n "${OZ_SCREENSHOT:-}" ]; then
    cp "$shot" "$OZ_SCREENSHOT"
    log "screenshot in $OZ_SCREENSHOT"
  fi

  # Right button on the icon, then the menu's last entry, "Konec sledování".
  # shellcheck disable=SC2086
  DISPLAY=$display xdotool mousemove $icon click 3
  sleep 2
  DISPLAY=$display xdotool key Up key Return
  if wait_for 30 bash -c "! kill -0 $wine_pid"; then
    local rc=0
    wait "$wine_pid" || rc=$?
    wine_pid=
    if [ "$rc" = 0 ]; then
      log "ended from the tray menu"
    else
      fail "ended with exit code $rc"
    fi
  else
    fail "did not end from the tray menu"
  fi
  log "oznamky.exe: $((SECONDS - t0))s"
}

for part in "${parts[@]}"; do
  case "$part" in
  tests) run_tests ;;
  program) run_program ;;
  esac
done

if [ -s "$BUILD/tests-not-under-wine.txt" ]; then
  log "tests not run under Wine, and why:"
  sed 's/^/  /' "$BUILD/tests-not-under-wine.txt"
fi
# Test functions that skip themselves under Wine say why in their reports.
skipped=
if [[ " ${parts[*]} " == *" tests "* ]]; then
  skipped=$(find "$BUILD/tests" -name '*.report.txt' -exec grep -h '^SKIP' {} + 2>/dev/null || true)
fi
if [ -n "$skipped" ]; then
  log "test functions skipped under Wine, and why:"
  printf '%s\n' "$skipped" | sed 's/^/  /'
fi
if [ $status = 0 ]; then
  log "all passed"
else
  log "FAILED"
fi
exit $status
