#!/usr/bin/env bash
# The fleet harness: many watchers against one database, a racing inserter and
# a fault, then a check from the server's side and the watchers' traces that
# every notice was claimed once and announced once.
#
#   scripts/soak.sh [options]
#     -n, --watchers N     watchers (default 60)
#     --period S           their poll period in seconds (default 5)
#     --duration S         seconds of inserts (default 480)
#     --fault-at S         seconds into the inserts the fault starts (default a third)
#     --kill               kill -9 the server mid-poll, restart it on the same port
#                          and data directory after --down seconds (default 10)
#     --stall S            stop the server (SIGSTOP) for S seconds
#     --drop S             the first watcher's proxy passes nothing for S seconds
#     --cluster            a three-node Galera cluster behind HAProxy instead:
#                          half the watchers through HAProxy, a quarter on node 2
#                          and a quarter on node 3 directly, the inserter on node 3
#     --kill-node N        (cluster) kill -9 node N mid-poll, restart it after
#                          --down seconds (default 20), rejoining by IST
#     --partition [N]      (cluster) cut node N (default 1) off the group for 30 s
#     --dir DIR            private folder for everything (default .soak/ of the checkout)
#     --keep               leave the servers and watchers running at the end
#     --stop               stop what a run with --keep left running in DIR
#
# Everything runs on 127.0.0.1 and a private X display with a tray host, from
# DIR; everything started is stopped by its PID. Needs build/bin/oznamky.
# Prints its figures and a closing line "N passed, M failed"; exits non-zero
# when a check failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Debian's Python, which has the packages scripts/install-deps.sh installs
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
tool="$py $root/scripts/soak-tool.py"

n=60 period=5 duration=480 fault_at="" fault=none fault_seconds=0 fault_node=0 down=""
cluster=0 dir=$root/.soak keep=0 stop_only=0
usage() {
  sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
number() { [[ $2 =~ ^[0-9]+$ ]] || { echo "soak.sh: $1 needs a whole number, not '$2'" >&2; exit 2; }; }
set_fault() {
  [ "$fault" = none ] || { echo "soak.sh: one fault at a time" >&2; exit 2; }
  fault=$1
}
while [ $# -gt 0 ]; do
  case "$1" in
  -n | --watchers) number "$1" "${2:-}"; n=$2; shift ;;
  --period) number "$1" "${2:-}"; period=$2; shift ;;
  --duration) number "$1" "${2:-}"; duration=$2; shift ;;
  --fault-at) number "$1" "${2:-}"; fault_at=$2; shift ;;
  --down) number "$1" "${2:-}"; down=$2; shift ;;
  --kill) set_fault kill ;;
  --stall) set_fault stall; number "$1" "${2:-}"; fault_seconds=$2; shift ;;
  --drop) set_fault drop; number "$1" "${2:-}"; fault_seconds=$2; shift ;;
  --cluster) cluster=1 ;;
  --kill-node)
    set_fault kill-node
    [[ ${2:-} =~ ^[123]$ ]] || { echo "soak.sh: --kill-node needs a node number 1-3" >&2; exit 2; }
    fault_node=$2
    shift
    ;;
  --partition)
    set_fault partition
    fault_node=1 fault_seconds=30
    if [[ ${2:-} =~ ^[123]$ ]]; then fault_node=$2; shift; fi
    ;;
  --dir) dir=$(realpath -m "${2:?}"); shift ;;
  --keep) keep=1 ;;
  --stop) stop_only=1 ;;
  -h | --help) usage ;;
  *) echo "soak.sh: unknown option $1" >&2; usage ;;
  esac
  shift
done
if [ $cluster = 1 ] && [[ $fault =~ ^(kill|stall|drop)$ ]]; then
  echo "soak.sh: --$fault is for one server; a cluster takes --kill-node or --partition" >&2
  exit 2
fi
if [ $cluster = 0 ] && [[ $fault =~ ^(kill-node|partition)$ ]]; then
  echo "soak.sh: --$fault needs --cluster" >&2
  exit 2
fi
[ "$n" -ge 1 ] && [ "$period" -ge 1 ] && [ "$duration" -ge 1 ] || usage
[ -n "$fault_at" ] || fault_at=$((duration / 3))
[ -n "$down" ] || { [ $cluster = 1 ] && down=20 || down=10; }
program=$root/build/bin/oznamky
[ -x "$program" ] || { echo "soak.sh: build the program first ($program)" >&2; exit 1; }
for t in mariadb mariadbd Xvfb trayer python3; do
  command -v "$t" >/dev/null || { echo "soak.sh: missing $t; run scripts/install-deps.sh" >&2; exit 1; }
done
$py -c 'import Xlib' 2>/dev/null || { echo "soak.sh: missing python3-xlib; run scripts/install-deps.sh" >&2; exit 1; }

stop_pids() { # TERM, then KILL what is left after a few seconds
  local file=$1 p i
  [ -f "$file" ] || return 0
  while read -r p; do kill "$p" 2>/dev/null || true; done <"$file"
  for ((i = 0; i < 50; i++)); do
    local left=0
    while read -r p; do kill -0 "$p" 2>/dev/null && left=1; done <"$file"
    [ $left = 0 ] && break
    sleep 0.1
  done
  while read -r p; do kill -9 "$p" 2>/dev/null || true; done <"$file"
  rm -f "$file"
}

stop_all() { # everything a run started in $dir, by PID
  local f
  # a server left stopped must take its TERM
  if [ -f "$dir/db/mysqld.pid" ]; then kill -CONT "$(cat "$dir/db/mysqld.pid")" 2>/dev/null || true; fi
  touch "$dir/stop"
  for f in probe haproxy-watch inserter watchers proxy display-tray; do stop_pids "$dir/pids/$f"; done
  if [ -f "$dir/cluster/ports" ]; then "$root/scripts/cluster.sh" stop "$dir/cluster" >/dev/null 2>&1 || true; fi
  if [ -f "$dir/db/mysqld.pid" ]; then "$root/scripts/mariadb-server.sh" stop "$dir/db" >/dev/null 2>&1 || true; fi
  if [ -d "$dir/display" ]; then "$root/scripts/test-display.sh" stop "$dir/display" >/dev/null 2>&1 || true; fi
  rm -f "$dir/stop"
  return 0
}
if [ $stop_only = 1 ]; then
  [ -d "$dir" ] && stop_all
  exit 0
fi

# A folder of our own, left by an earlier run only when nothing of it runs.
for f in "$dir"/pids/*; do
  [ -f "$f" ] || continue
  while read -r p; do
    if kill -0 "$p" 2>/dev/null; then
      echo "soak.sh: process $p of an earlier run in $dir still runs" >&2
      exit 1
    fi
  done <"$f"
done
if [ -d "$dir" ]; then
  stop_all
  rm -rf "$dir"
fi
mkdir -p "$dir/pids" "$dir/traces" "$dir/ws" "$dir/logs"
cd "$dir"
db=$dir/db
clu=$dir/cluster

now_ms() { date +%s%3N; }
event() { event_at "$(now_ms)" "$@"; }
event_at() { # event_at EPOCH_MS TEXT...
  local ms=$1
  shift
  echo "$ms $*" >>"$dir/events"
  echo "[$(date -d "@$((ms / 1000))" +%T)] $*"
}
started() { echo "$2" >>"$dir/pids/$1"; } # started NAME PID

# A wait that a signal ends at once (the trap runs when it is over).
pause_pid=""
pause_for() {
  sleep "$1" &
  pause_pid=$!
  wait $pause_pid
  pause_pid=""
}

server_pid() { cat "$db/mysqld.pid" 2>/dev/null || true; }

cleanup() {
  local rc=$?
  if [ -n "${pause_pid:-}" ]; then kill "$pause_pid" 2>/dev/null || true; fi
  [ $keep = 1 ] || stop_all
  return $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cat >"$dir/settings" <<S
watchers=$n
period=$period
duration=$duration
fault=$fault
fault_seconds=$fault_seconds
fault_node=$fault_node
cluster=$cluster
S
echo "soak: $n watchers, ${period} s period, ${duration} s of inserts, fault: $fault$([ "$fault_node" != 0 ] && echo " of node $fault_node"), in $dir"

# --- the database --------------------------------------------------------------
$tool plan "$n" $([ $cluster = 1 ] && echo --cluster) >"$dir/plan"
setup_sql() {
  cat <<'SQL'
-- Each change of avizovano from NULL, with the session and the user that made it.
CREATE TABLE soak_claims (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  notice INT NOT NULL,
  session BIGINT NOT NULL,
  who VARCHAR(100) NOT NULL,
  avizovano DATETIME NULL,
  recorded DATETIME(3) NOT NULL
) ENGINE=InnoDB;
DELIMITER ;;
CREATE TRIGGER soak_claim AFTER UPDATE ON oznamky FOR EACH ROW
BEGIN
  IF OLD.avizovano IS NULL AND NEW.avizovano IS NOT NULL THEN
    INSERT INTO soak_claims (notice, session, who, avizovano, recorded)
    VALUES (NEW.id, CONNECTION_ID(), USER(), NEW.avizovano, NOW(3));
  END IF;
END;;
DELIMITER ;
SQL
  # a user a watcher, so the server knows who claimed
  while read -r _ pc _ _ _; do
    echo "CREATE USER 'ws$pc'@'%' IDENTIFIED BY 'ozheslo'; GRANT ALL PRIVILEGES ON vorna.* TO 'ws$pc'@'%';"
  done <"$dir/plan"
}
if [ $cluster = 1 ]; then
  CLUSTER_BUFFER_POOL=64M "$root/scripts/cluster.sh" start "$clu" --fresh >"$dir/logs/cluster.log" 2>&1 || {
    cat "$dir/logs/cluster.log" >&2
    exit 1
  }
  # shellcheck disable=SC1091
  . "$clu/ports"
  sql() { "$root/scripts/cluster.sh" sql "$clu" "$@"; } # sql NODE ARGS
  sql 1 vorna -e 'DELETE FROM oznamky'
  setup_sql | sql 1 vorna
  port_of_via() {
    case $1 in
    haproxy) echo "$HAPROXY" ;;
    node2) echo "$SQL2" ;;
    node3) echo "$SQL3" ;;
    esac
  }
  insert_port=$SQL3
else
  "$root/scripts/mariadb-server.sh" start "$db" >"$dir/logs/db.log" 2>&1 || { cat "$dir/logs/db.log" >&2; exit 1; }
  port=$(cat "$db/port")
  sql() { shift; "$root/scripts/mariadb-server.sh" sql "$db" "$@"; } # the node number is ignored
  sql 0 -e 'CREATE DATABASE vorna DEFAULT CHARACTER SET cp1250'
  sql 0 --default-character-set=cp1250 vorna <"$root/scripts/sql/schema.sql"
  setup_sql | sql 0 vorna
  # the first watcher's own way to the server, which --drop interrupts
  proxy_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  setsid $tool proxy "$proxy_port" "$port" "$dir/drop" </dev/null >"$dir/logs/proxy.log" 2>&1 &
  started proxy $!
  port_of_via() { [ "$1" = proxy ] && echo "$proxy_port" || echo "$port"; }
  insert_port=$port
fi

# --- the display and the watchers -----------------------------------------------------
# A screen wide enough for every watcher's icon in one row of the tray.
OZ_DISPLAY_SCREEN="$((n * 24 + 600 > 1280 ? n * 24 + 600 : 1280))x1024x24" \
  "$root/scripts/test-display.sh" start "$dir/display" notray
DISPLAY=$(cat "$dir/display/display")
export DISPLAY
# The tray along the top edge, out of the way of the alerts in the bottom
# right corner and of the boxes in the middle.
setsid trayer --edge top --align left --widthtype request --heighttype pixel --height 16 \
  --transparent false </dev/null >"$dir/logs/trayer.log" 2>&1 &
started display-tray $!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1

layout() { # layout INDEX PC DEALERS BRANCH VIA
  local i=$1 pc=$2 dealer=$3 branch=$4 via=$5 w
  w=$dir/ws/$(printf %03d "$i")
  mkdir -p "$w/oznamky"
  ln "$program" "$w/oznamky/oznamky" 2>/dev/null || cp "$program" "$w/oznamky/oznamky"
  cat >"$w/vorna05.ini" <<INI
[LogOn]
IP=127.0.0.1
SQLport=$(port_of_via "$via")
User=ws$pc
Password=ozheslo
Database=vorna
CisloPC=$pc
INI
  printf '[TForm1]\r\nsuiSpinEdit1_Text=%s\r\nsuiSpinEdit2_Text=%s\r\nsuiSpinEdit3_Text=%s\r\nsuicheckbox1_checked=False\r\nsuiSpinEdit4_Text=%s\r\n' \
    "$dealer" "$branch" "$pc" "$period" >"$w/oznamky/oznamky.INI"
}
start_watcher() { # start_watcher INDEX
  local w
  w=$dir/ws/$(printf %03d "$1")
  (
    cd "$w/oznamky"
    OZNAMKY_TRACE=$dir/traces/$(printf %03d "$1").trace QT_QPA_PLATFORM=xcb \
      exec setsid ./oznamky </dev/null >"$dir/logs/watcher-$(printf %03d "$1").log" 2>&1
  ) &
  started watchers $!
  echo $! >"$w/pid"
}
while read -r i pc dealer branch via; do layout "$i" "$pc" "$dealer" "$branch" "$via"; done <"$dir/plan"
# One watcher's tray menu is timed: on one server the second, which meets a
# killed or stopped server as the fleet does, or the first, whose proxy
# --drop cuts; on a cluster the first, through HAProxy. Its icon first.
probe=1
[ $cluster = 0 ] && [ "$fault" != drop ] && [ "$n" -ge 2 ] && probe=2
start_watcher $probe
probe_pid=$(cat "$dir/ws/$(printf %03d $probe)/pid")
$tool icon "$probe_pid" 60
for ((i = 1; i <= n; i++)); do
  [ $i = $probe ] && continue
  start_watcher "$i"
  sleep 0.1
done
echo "probe=$probe" >>"$dir/settings"
echo "soak: $n watchers started; waiting for each one's first poll"
$tool wait-traces "$dir/traces" "$n" 300

# --- the run ---------------------------------------------------------------------
cpu_ticks() { # utime+stime of the given PIDs
  local total=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    total=$((total + $(sed 's/.*) //' "/proc/$p/stat" | awk '{print $12 + $13}')))
  done
  echo $total
}
server_pids() {
  if [ $cluster = 1 ]; then
    for k in 1 2 3; do cat "$clu/node$k/node.pid" 2>/dev/null || true; done
  else
    server_pid
  fi
}
watcher_pids() { cat "$dir/pids/watchers"; }

if [ $cluster = 1 ]; then
  setsid $tool haproxy-watch "$clu/haproxy.sock" "$dir/events.haproxy" "$dir/stop" </dev/null >/dev/null 2>&1 &
  started haproxy-watch $!
fi
setsid $tool probe "$probe_pid" 1 "$dir/probe.txt" "$dir/stop" </dev/null >"$dir/logs/probe.log" 2>&1 &
started probe $!

event inserts-start
t0=$(date +%s)
cpu_server0=$(cpu_ticks $(server_pids))
cpu_watchers0=$(cpu_ticks $(watcher_pids))
[ $cluster = 1 ] && cpu_haproxy0=$(cpu_ticks "$(cat "$clu/haproxy.pid")")
setsid nice -n 10 $tool insert "$dir/plan" "$duration" "$dir/logs/inserter.log" -- \
  mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$insert_port" -uoz -pozheslo \
  --connect-timeout=5 --default-character-set=cp1250 vorna </dev/null >/dev/null 2>&1 &
inserter=$!
started inserter $inserter

wait_back() { # until the server (or node N) takes a session again
  local p=$1 i
  for ((i = 0; i < 6000; i++)); do
    mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$p" -uoz -pozheslo --connect-timeout=1 \
      -N -B -e 'select 1' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
if [ "$fault" != none ]; then
  pause_for "$fault_at"
  case $fault in
  kill)
    pid=$(server_pid)
    read -r at trace < <($tool wait-poll "$dir/traces" 15 "$pid" 9)
    event_at "$at" fault-start kill "(mid-poll of $trace)"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    pause_for "$down"
    "$root/scripts/mariadb-server.sh" start "$db" "$port" >>"$dir/logs/db.log" 2>&1 &
    restart=$!
    wait_back "$port"
    event server-back
    wait $restart
    ;;
  stall)
    read -r at trace < <($tool wait-poll "$dir/traces" 15 "$(server_pid)" 19)
    event_at "$at" fault-start stall "(mid-poll of $trace)"
    pause_for "$fault_seconds"
    event server-back
    kill -CONT "$(server_pid)"
    ;;
  drop)
    # The proxy passes nothing while the file is there (its deadline only
    # guards against a harness that died meanwhile).
    echo "$(($(date +%s) + fault_seconds + 10))" >"$dir/drop"
    event fault-start drop
    pause_for "$fault_seconds"
    event server-back
    rm -f "$dir/drop"
    ;;
  kill-node)
    read -r at trace < <($tool wait-poll "$dir/traces" 15 "$(cat "$clu/node$fault_node/node.pid")" 9)
    event_at "$at" fault-start kill-node "$fault_node" "(mid-poll of $trace)"
    "$root/scripts/cluster.sh" kill-node "$clu" "$fault_node" # waits for its end
    pause_for "$down"
    out=$("$root/scripts/cluster.sh" restart-node "$clu" "$fault_node" 2>&1) || { echo "$out" >&2; exit 1; }
    event server-back "$out"
    ;;
  partition)
    "$root/scripts/cluster.sh" partition "$clu" "$fault_node" "$fault_seconds" >/dev/null
    event fault-start partition "$fault_node"
    pause_for "$fault_seconds"
    event fault-end
    # back once it is Synced in the group and HAProxy has it in service again
    for _ in $(seq 1 1200); do
      st=$("$root/scripts/cluster.sh" status "$clu" 2>/dev/null || true)
      grep -q "^node$fault_node .*Synced, cluster Primary of 3" <<<"$st" &&
        { [ "$fault_node" != 1 ] || grep -q "node1 UP" <<<"$st"; } && break
      sleep 0.2
    done
    event server-back
    ;;
  esac
fi
wait "$inserter" || echo "soak: the inserter could not write everything (logs/inserter.log)"
event inserts-end
t1=$(date +%s)
if [ "$fault" = none ]; then
  cpu_server1=$(cpu_ticks $(server_pids))
  cpu_watchers1=$(cpu_ticks $(watcher_pids))
  hz=$(getconf CLK_TCK)
  secs=$((t1 - t0))
  {
    awk -v a="$cpu_server0" -v b="$cpu_server1" -v hz="$hz" -v s="$secs" -v n="$n" -v c="$cluster" \
      'BEGIN { p = (b - a) / hz / s * 100; printf "server CPU during the inserts%s: %.2f %% of a core (%.2f %% per 100 watchers)\n", (c ? " (three nodes)" : ""), p, p * 100 / n }'
    if [ $cluster = 1 ]; then
      awk -v a="$cpu_haproxy0" -v b="$(cpu_ticks "$(cat "$clu/haproxy.pid")")" -v hz="$hz" -v s="$secs" \
        'BEGIN { printf "HAProxy CPU: %.2f %% of a core\n", (b - a) / hz / s * 100 }'
    fi
    awk -v a="$cpu_watchers0" -v b="$cpu_watchers1" -v hz="$hz" -v s="$secs" -v n="$n" \
      'BEGIN { printf "watcher CPU: %.3f %% of a core each\n", (b - a) / hz / s * 100 / n }'
  } >"$dir/cpu"
fi

# Every notice claimed, then time for the last alerts and a lost answer's recheck.
echo "soak: inserts over; waiting for the last claims"
for _ in $(seq 1 90); do
  left=$(sql 1 -N -B vorna -e "select count(*) from oznamky where avizovano is null and doklad like 'SK%'" 2>/dev/null || echo "?")
  [ "$left" = 0 ] && break
  sleep 2
done
pause_for $((3 * period + 8))
touch "$dir/stop"
stop_pids "$dir/pids/probe"
[ -f "$dir/pids/haproxy-watch" ] && stop_pids "$dir/pids/haproxy-watch"
$tool boxes $(watcher_pids) >"$dir/boxes-at-end"
alive=0
for p in $(watcher_pids); do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
echo $alive >"$dir/alive-at-end"
[ -f "$dir/events.haproxy" ] && cat "$dir/events.haproxy" >>"$dir/events"
sort -n -o "$dir/events" "$dir/events"
[ $keep = 1 ] || stop_pids "$dir/pids/watchers"

# --- what the server holds ------------------------------------------------------
sql 1 -N -B vorna -e "select id, doklad, prodealer, prostredisko, propc, ifnull(avizovano, 'NULL')
  from oznamky where doklad like 'SK%' order by id" >"$dir/notices.tsv"
sql 1 -N -B vorna -e "select notice, session, who, ifnull(avizovano, 'NULL') from soak_claims
  order by notice, id" >"$dir/claims.tsv"
if [ $cluster = 1 ]; then
  for k in 1 2 3; do
    sql "$k" -N -B vorna -e "set session wsrep_sync_wait = 1;
      select concat('rows ', count(*)) from oznamky;
      checksum table oznamky;
      select concat('claims ', count(*), ' ', ifnull(sum(crc32(concat_ws(',', notice, session, who, avizovano))), 0)) from soak_claims;" \
      >"$dir/node$k.state" 2>&1 || true
  done
fi
echo "--- soak: $n watchers, ${period} s, ${duration} s of inserts, fault: $fault"
$tool verify "$dir"
