#!/usr/bin/env bash
# A private three-node MariaDB Galera cluster behind HAProxy, all on loopback.
#   cluster.sh start DIR [--fresh]    start (creating the nodes once, --fresh: anew);
#                                     writes the HAProxy port to DIR/port
#   cluster.sh stop DIR               stop everything it started
#   cluster.sh status DIR             the nodes' state and HAProxy's view of them
#   cluster.sh sql DIR N ARGS...      a mariadb client on node N (1-3; 0: HAProxy)
#   cluster.sh kill-node DIR N        kill -9 node N
#   cluster.sh restart-node DIR N     start node N again; returns once it is Synced
#                                     and says whether it caught up by IST or SST
#   cluster.sh partition DIR N SECS   cut node N off the group for SECS seconds
#                                     (returns at once; the proxies heal by themselves)
#   cluster.sh heal DIR               end a cut now
#
# The nodes listen for SQL on 127.0.0.1 at ports of their own (DIR/ports lists
# every port). They talk to each other only through TCP proxies on their
# group-communication ports (scripts/gcomm-proxy.py), so a node can be cut off
# the group without touching it. A node that missed too much for an
# incremental transfer (IST) gets a full copy (SST) by mariabackup: the giving
# node's tables stay writable while it copies, where rsync locks them for the
# whole copy (and rsync's daemon, started as root, drops to user nobody and
# cannot write the joiner's files). The suite's schema and demo notices are
# loaded into database "vorna" once; user "oz", password "ozheslo" may do
# everything, as on the single server of scripts/mariadb-server.sh.
#
# HAProxy sends every connection to node 1 while it is Synced and to node 2,
# then node 3, while it is not. Its health check (DIR/check-node) asks the node
# itself for its Galera state: a node that accepts connections but is joining,
# donating, desynced or outside the primary component is out of service.
set -euo pipefail

usage() {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
cmd=${1:-}
if [ -z "$cmd" ] || [ -z "${2:-}" ]; then
  usage
fi
dir=$(realpath -m "$2")
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
me=$(id -un)
provider=/usr/lib/galera/libgalera_smm.so
nodes=(1 2 3)
pc=${CLUSTER_DEMO_PC:-12}
buffer_pool=${CLUSTER_BUFFER_POOL:-128M}

node_dir() { echo "$dir/node$1"; }
node_pid() { cat "$(node_dir "$1")/node.pid" 2>/dev/null || true; }

# A PID file is trusted only while its process is still one this cluster
# started (the PID may have been reused since).
ours() {
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir/"
}
node_running() { ours "$(node_pid "$1")"; }

client() { # client N ARGS: root over the node's socket
  local n=$1
  shift
  mariadb --no-defaults --protocol=socket --socket="$(node_dir "$n")/mysqld.sock" -uroot "$@"
}

wsrep_status() { # wsrep_status N NAME
  client "$1" -N -B -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2
}

load_ports() {
  [ -f "$dir/ports" ] || { echo "no cluster in $dir" >&2; exit 1; }
  # shellcheck disable=SC1091
  . "$dir/ports"
}

pick_ports() {
  # Four ports a node (SQL, group, IST, SST) and one for HAProxy, all free
  # at once. The group port must also be free on the node's own address.
  python3 - <<'PY' >"$dir/ports"
import socket
held, ports = [], []
while len(ports) < 13:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    if len(ports) % 4 == 1:  # a group port: also on 127.0.1.N
        t = socket.socket()
        try:
            t.bind(("127.0.1.%d" % (len(ports) // 4 + 1), port))
        except OSError:
            s.close()
            continue
        held.append(t)
    held.append(s)
    ports.append(port)
for n in range(3):
    sql, group, ist, sst = ports[4 * n:4 * n + 4]
    print("SQL%d=%d GROUP%d=%d IST%d=%d SST%d=%d" % (n + 1, sql, n + 1, group, n + 1, ist, n + 1, sst))
print("HAPROXY=%d" % ports[12])
PY
}

port_of() { local v="$1$2"; echo "${!v}"; } # port_of SQL 2

write_node_config() {
  local n=$1 d peers="" m
  d=$(node_dir "$n")
  for m in "${nodes[@]}"; do
    [ "$m" = "$n" ] && continue
    peers="${peers:+$peers,}127.0.0.1:$(port_of GROUP "$m")"
  done
  touch "$d/my.cnf"
  chmod 600 "$d/my.cnf"
  cat >"$d/my.cnf" <<CNF
[mysqld]
user=$me
datadir=$d/data
socket=$d/mysqld.sock
pid-file=$d/mysqld.pid
log-error=$d/error.log
bind-address=127.0.0.1
port=$(port_of SQL "$n")
skip-name-resolve
character-set-server=utf8mb4
max-connections=500
innodb-buffer-pool-size=$buffer_pool
innodb-flush-log-at-trx-commit=2
default-storage-engine=InnoDB
binlog_format=ROW
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=oznamky
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1
wsrep_node_incoming_address=127.0.0.1:$(port_of SQL "$n")
wsrep_cluster_address=gcomm://$peers
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.1.$n:$(port_of GROUP "$n");ist.recv_addr=127.0.0.1:$(port_of IST "$n");gcache.size=64M"
wsrep_sst_method=mariabackup
wsrep_sst_auth=ozsst:$(cat "$dir/sst.password")
wsrep_sst_receive_address=127.0.0.1:$(port_of SST "$n")
tmpdir=$d/tmp

[sst]
sst-log-archive-dir=$d/sst-log-archive
CNF
}

# A node killed in the middle of its work leaves no position in grastate.dat;
# InnoDB still knows the last transaction it committed. Without that position
# the node would need a full copy instead of the transactions it missed.
recovered_position() { # recovered_position N: UUID:SEQNO, or nothing
  local d
  d=$(node_dir "$1")
  [ -d "$d/data/mysql" ] || return 0
  mariadbd --defaults-file="$d/my.cnf" --wsrep-recover --log-error="$d/recover.log" \
    </dev/null >/dev/null 2>&1 || true
  sed -n 's/.*WSREP: Recovered position: *\([-0-9a-f]*:-\{0,1\}[0-9]*\).*/\1/p' "$d/recover.log" | tail -n1
}

start_node() { # start_node N [--wsrep-new-cluster]
  local n=$1 d position
  d=$(node_dir "$n")
  shift
  mkdir -p "$d/data" "$d/tmp"
  rm -f "$d/mysqld.pid"
  if [ -f "$d/data/grastate.dat" ] && grep -q '^seqno: *-1' "$d/data/grastate.dat"; then
    position=$(recovered_position "$n")
    [ -n "$position" ] && set -- "$@" --wsrep-start-position="$position"
  fi
  setsid mariadbd --defaults-file="$d/my.cnf" "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$d/node.pid"
}

wait_synced() { # wait_synced N SECONDS
  local n=$1 limit=$(($2 * 10)) i state=""
  for ((i = 0; i < limit; i++)); do
    node_running "$n" || break
    state=$(wsrep_status "$n" wsrep_local_state_comment || true)
    [ "$state" = Synced ] && return 0
    sleep 0.1
  done
  echo "node $n did not reach Synced (state: ${state:-none}); its log:" >&2
  tail -n 30 "$(node_dir "$n")/error.log" >&2
  return 1
}

stop_pid() { # stop_pid PID SECONDS: TERM, then KILL when it does not end
  local pid=$1 i
  ours "$pid" || return 0
  kill "$pid" 2>/dev/null || true
  for ((i = 0; i < $2 * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

# The node to start the group from: the one Galera marked safe to bootstrap
# (the last to leave a clean stop), else the one with the highest recovered
# position after a crash.
bootstrap_node() {
  local n best=1 best_seqno=-2 g seqno
  for n in "${nodes[@]}"; do
    g=$(node_dir "$n")/data/grastate.dat
    if [ -f "$g" ] && grep -q '^safe_to_bootstrap: *1' "$g"; then
      echo "$n"
      return
    fi
  done
  for n in "${nodes[@]}"; do
    seqno=$(recovered_position "$n")
    seqno=${seqno##*:}
    if [ -n "$seqno" ] && [ "$seqno" -gt "$best_seqno" ]; then
      best=$n
      best_seqno=$seqno
    fi
  done
  g=$(node_dir "$best")/data/grastate.dat
  [ -f "$g" ] && sed -i 's/^safe_to_bootstrap: *0/safe_to_bootstrap: 1/' "$g"
  echo "$best"
}

haproxy_stat() { # lines "nodeN STATUS" from HAProxy's stats socket
  python3 - "$dir/haproxy.sock" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b"show stat\n")
data = b""
while True:
    chunk = s.recv(65536)
    if not chunk:
        break
    data += chunk
for line in data.decode().splitlines():
    f = line.split(",")
    if len(f) > 17 and f[0] == "mariadb" and f[1].startswith("node"):
        print(f[1], f[17])
PY
}

# Passwords of the cluster's own accounts: made once, kept in DIR.
make_password() {
  [ -f "$dir/$1.password" ] && return
  (umask 077 && python3 -c 'import secrets; print(secrets.token_hex(12))' >"$dir/$1.password")
}

write_haproxy_config() {
  (umask 077 && printf '[client]\nuser=ozcheck\npassword=%s\n' "$(cat "$dir/check.password")" >"$dir/check.cnf")
  cat >"$dir/check-node" <<CHECK
#!/bin/sh
# HAProxy's health check of one node (arguments: proxy address and port,
# node address and port). In service only when the node is Synced, ready and
# in the primary component: a node that is joining, donating, desynced or cut
# off still accepts connections but must not take the watchers' statements.
out=\$(mariadb --defaults-file="$dir/check.cnf" --protocol=tcp -h "\$3" -P "\$4" \\
  --connect-timeout=2 -N -B -e "SHOW GLOBAL STATUS WHERE Variable_name IN
    ('wsrep_local_state', 'wsrep_ready', 'wsrep_cluster_status')") || exit 1
printf '%s\n' "\$out" | grep -qx 'wsrep_local_state.4' || exit 1
printf '%s\n' "\$out" | grep -qx 'wsrep_ready.ON' || exit 1
printf '%s\n' "\$out" | grep -qx 'wsrep_cluster_status.Primary' || exit 1
exit 0
CHECK
  chmod 700 "$dir/check-node"
  cat >"$dir/haproxy.cfg" <<CFG
global
  maxconn 4000
  stats socket $dir/haproxy.sock mode 600 level admin
  external-check
  insecure-fork-wanted

defaults
  mode tcp
  timeout connect 3s
  # As long as the server keeps an idle session (wait_timeout).
  timeout client 8h
  timeout server 8h
  timeout check 3s
  # A connection refused by a node that has just died goes to the next one
  # at once, and the node is out until its check passes again.
  retries 3
  option redispatch 1

listen mariadb
  bind 127.0.0.1:$HAPROXY
  option external-check
  external-check path "/usr/bin:/bin"
  external-check command $dir/check-node
  default-server inter 1s fall 2 rise 2 on-marked-down shutdown-sessions observe layer4 error-limit 1 on-error mark-down
  server node1 127.0.0.1:$SQL1 check
  server node2 127.0.0.1:$SQL2 check backup
  server node3 127.0.0.1:$SQL3 check backup
CFG
}

wait_in_service() { # wait_in_service N SECONDS: HAProxy has node N UP
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    haproxy_stat 2>/dev/null | grep -qx "node$1 UP" && return 0
    sleep 0.1
  done
  echo "HAProxy has not taken node $1 back:" >&2
  haproxy_stat >&2 || true
  return 1
}

start_haproxy() {
  haproxy -c -q -f "$dir/haproxy.cfg" >"$dir/haproxy.log" 2>&1 || {
    cat "$dir/haproxy.log" >&2
    exit 1
  }
  haproxy -f "$dir/haproxy.cfg" -D -p "$dir/haproxy.pid" >>"$dir/haproxy.log" 2>&1
  local i up
  for ((i = 0; i < 200; i++)); do
    up=$(haproxy_stat 2>/dev/null | grep -c ' UP$' || true)
    [ "$up" = 3 ] && return 0
    sleep 0.1
  done
  echo "HAProxy does not see the three nodes in service:" >&2
  haproxy_stat >&2 || true
  exit 1
}

check_tools() {
  local missing=() t
  [ -f "$provider" ] || missing+=("$provider (Debian package galera-4)")
  for t in mariadbd mariadb-install-db mariabackup mbstream socat haproxy ss python3; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "cluster.sh: missing ${missing[*]}; run scripts/install-deps.sh" >&2
    exit 1
  fi
}

do_stop() {
  if [ -f "$dir/haproxy.pid" ]; then
    stop_pid "$(cat "$dir/haproxy.pid")" 10
    rm -f "$dir/haproxy.pid"
  fi
  # Node 1 last: it is then the one marked safe to start the group from.
  local n
  for n in 3 2 1; do
    stop_pid "$(node_pid "$n")" 120
  done
  if [ -f "$dir/gcomm-proxy.pid" ]; then
    stop_pid "$(cat "$dir/gcomm-proxy.pid")" 10
    rm -f "$dir/gcomm-proxy.pid"
  fi
  rm -f "$dir/port" "$dir/cut"
}

case "$cmd" in
start)
  check_tools
  if [ "${1:-}" = --fresh ]; then
    [ -d "$dir" ] && do_stop
    rm -rf "$dir"
  fi
  mkdir -p "$dir"
  if [ -f "$dir/port" ] && ours "$(cat "$dir/haproxy.pid" 2>/dev/null || true)"; then
    exit 0 # already running
  fi
  do_stop
  pick_ports
  load_ports
  make_password sst
  make_password check
  for n in "${nodes[@]}"; do
    mkdir -p "$(node_dir "$n")"
    write_node_config "$n"
  done
  write_haproxy_config

  rm -f "$dir/cut"
  specs=()
  for n in "${nodes[@]}"; do
    specs+=("$n:$(port_of GROUP "$n"):127.0.1.$n:$(port_of GROUP "$n")")
  done
  setsid python3 "$root/scripts/gcomm-proxy.py" "$dir/cut" "${specs[@]}" \
    </dev/null >"$dir/gcomm-proxy.log" 2>&1 &
  echo $! >"$dir/gcomm-proxy.pid"

  first=1
  if [ ! -d "$(node_dir 1)/data/mysql" ]; then
    mariadb-install-db --no-defaults --datadir="$(node_dir 1)/data" --user="$me" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 || {
      cat "$dir/install.log" >&2
      exit 1
    }
  else
    first=$(bootstrap_node)
  fi
  start_node "$first" --wsrep-new-cluster
  wait_synced "$first" 120
  client "$first" -e "
    CREATE USER IF NOT EXISTS 'oz'@'%' IDENTIFIED BY 'ozheslo';
    GRANT ALL PRIVILEGES ON *.* TO 'oz'@'%' WITH GRANT OPTION;
    CREATE OR REPLACE USER 'ozcheck'@'127.0.0.1' IDENTIFIED BY '$(cat "$dir/check.password")';
    CREATE OR REPLACE USER 'ozsst'@'localhost' IDENTIFIED BY '$(cat "$dir/sst.password")';
    GRANT RELOAD, PROCESS, LOCK TABLES, BINLOG MONITOR ON *.* TO 'ozsst'@'localhost';"
  if ! client "$first" -e 'use vorna' 2>/dev/null; then
    client "$first" -e 'CREATE DATABASE vorna DEFAULT CHARACTER SET cp1250'
    client "$first" --default-character-set=cp1250 vorna <"$root/scripts/sql/schema.sql"
    python3 "$root/scripts/demo-data.py" fill "$pc" | client "$first" --default-character-set=cp1250 vorna
  fi
  # One joiner at a time: a node gives one state transfer at once.
  for n in "${nodes[@]}"; do
    [ "$n" = "$first" ] && continue
    start_node "$n"
    wait_synced "$n" 300
  done

  start_haproxy
  echo "$HAPROXY" >"$dir/port"
  ;;
stop)
  do_stop
  ;;
status)
  load_ports
  for n in "${nodes[@]}"; do
    if node_running "$n"; then
      printf 'node%s  sql 127.0.0.1:%s  %s, cluster %s of %s\n' "$n" "$(port_of SQL "$n")" \
        "$(wsrep_status "$n" wsrep_local_state_comment || echo '?')" \
        "$(wsrep_status "$n" wsrep_cluster_status || echo '?')" \
        "$(wsrep_status "$n" wsrep_cluster_size || echo '?')"
    else
      printf 'node%s  sql 127.0.0.1:%s  not running\n' "$n" "$(port_of SQL "$n")"
    fi
  done
  if ours "$(cat "$dir/haproxy.pid" 2>/dev/null || true)"; then
    echo "haproxy 127.0.0.1:$HAPROXY"
    haproxy_stat | sed 's/^/  /'
  else
    echo "haproxy not running"
  fi
  if [ -f "$dir/cut" ]; then
    read -r cut_n cut_until <"$dir/cut"
    now=$(date +%s)
    if [ "${cut_until%.*}" -gt "$now" ]; then
      echo "node$cut_n cut off the group for $((${cut_until%.*} - now)) s more"
    fi
  fi
  ;;
sql)
  n=${1:?node number}
  shift
  if [ "$n" = 0 ]; then
    mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$(cat "$dir/port")" -uoz -pozheslo "$@"
  else
    client "$n" "$@"
  fi
  ;;
kill-node)
  n=${1:?node number}
  pid=$(node_pid "$n")
  if ours "$pid"; then
    kill -9 "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  fi
  ;;
restart-node)
  n=${1:?node number}
  load_ports
  log=$(node_dir "$n")/error.log
  if node_running "$n"; then
    echo "node $n is running" >&2
    exit 1
  fi
  from=$(stat -c %s "$log" 2>/dev/null || echo 0)
  start_node "$n"
  wait_synced "$n" 300
  if ours "$(cat "$dir/haproxy.pid" 2>/dev/null || true)"; then
    wait_in_service "$n" 30
  fi
  joined=$(tail -c +"$((from + 1))" "$log")
  # mariabackup's script runs for an incremental transfer too; it copies
  # files only for a full one.
  if grep -q 'Proceeding with SST' <<<"$joined"; then
    echo "node $n Synced after a full state transfer (SST)"
  elif grep -q 'IST received' <<<"$joined"; then
    echo "node $n Synced after an incremental state transfer (IST)"
  else
    echo "node $n Synced"
  fi
  ;;
partition)
  n=${1:?node number}
  seconds=${2:?seconds}
  load_ports
  ours "$(cat "$dir/gcomm-proxy.pid" 2>/dev/null || true)" || { echo "the group's proxies are not running" >&2; exit 1; }
  until=$(python3 -c "import time; print('%.1f' % (time.time() + $seconds))")
  echo "$n $until" >"$dir/cut.tmp"
  mv "$dir/cut.tmp" "$dir/cut"
  echo "node $n cut off the group for $seconds s"
  ;;
heal)
  rm -f "$dir/cut"
  ;;
*)
  usage
  ;;
esac
