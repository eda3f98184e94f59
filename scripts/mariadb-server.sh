#!/usr/bin/env bash
# A private MariaDB server: its own data directory, 127.0.0.1, a free port.
#   mariadb-server.sh start DIR [PORT]
#                                 start (creating the data directory once), on
#                                 PORT or a free port; writes the port to DIR/port
#   mariadb-server.sh stop DIR    stop it
#   mariadb-server.sh sql DIR     a mariadb client on it (extra arguments passed)
# The user "oz" with password "ozheslo" may do everything over TCP. The
# server also speaks TLS with a certificate from its own authority,
# DIR/tls/ca.pem.
set -euo pipefail

cmd=${1:?usage: mariadb-server.sh start|stop|sql DIR}
dir=$(realpath -m "${2:?usage: mariadb-server.sh start|stop|sql DIR}")
shift 2
want_port=""
if [ "$cmd" = start ] && [ -n "${1:-}" ]; then
  want_port=$1 # a server restarted where its clients look for it
fi
sock="$dir/mysqld.sock"
me=$(id -un)

client() { mariadb --no-defaults --protocol=socket --socket="$sock" -uroot "$@"; }

running() { [ -f "$dir/mysqld.pid" ] && kill -0 "$(cat "$dir/mysqld.pid")" 2>/dev/null; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case "$cmd" in
start)
  mkdir -p "$dir"
  if running; then
    exit 0
  fi
  if [ ! -d "$dir/data/mysql" ]; then
    rm -rf "$dir/data"
    mariadb-install-db --no-defaults --datadir="$dir/data" --user="$me" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 || {
      cat "$dir/install.log" >&2
      exit 1
    }
  fi
  # A certificate authority and a server certificate of the server's own, so
  # TLS logins can be tried (the client checks the name: 127.0.0.1, localhost).
  if [ ! -f "$dir/tls/server-cert.pem" ]; then
    mkdir -p "$dir/tls"
    (
      cd "$dir/tls"
      openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=oznamky test CA" \
        -keyout ca-key.pem -out ca.pem >/dev/null 2>&1
      openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
        -keyout server-key.pem -out server.csr >/dev/null 2>&1
      printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >san.ext
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial \
        -days 3650 -extfile san.ext -out server-cert.pem >/dev/null 2>&1
    )
  fi
  port=${want_port:-$(free_port)}
  mariadbd --no-defaults --datadir="$dir/data" --user="$me" \
    --bind-address=127.0.0.1 --port="$port" --socket="$sock" --pid-file="$dir/mysqld.pid" \
    --log-error="$dir/error.log" --skip-name-resolve --innodb-buffer-pool-size=128M \
    --innodb-flush-log-at-trx-commit=2 --max-connections=500 \
    --character-set-server=utf8mb4 \
    --ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server-cert.pem" \
    --ssl-key="$dir/tls/server-key.pem" >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    if client -e 'select 1' >/dev/null 2>&1; then
      break
    fi
    sleep 0.1
  done
  client -e 'select 1' >/dev/null || {
    echo "mariadb did not start; its log:" >&2
    tail -n 30 "$dir/error.log" >&2
    exit 1
  }
  client -e "CREATE USER IF NOT EXISTS 'oz'@'%' IDENTIFIED BY 'ozheslo';
             GRANT ALL PRIVILEGES ON *.* TO 'oz'@'%' WITH GRANT OPTION;"
  echo "$port" >"$dir/port"
  ;;
stop)
  if running; then
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -f "$dir/port"
  ;;
sql)
  client "$@"
  ;;
*)
  echo "unknown command $cmd" >&2
  exit 2
  ;;
esac
