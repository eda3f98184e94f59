#!/usr/bin/env bash
# A private POP3 server (Dovecot): its own configuration, a passwd file and
# a Maildir under DIR, listening on 127.0.0.1 at a free port.
#   pop3-server.sh start DIR   start it; prints "PORT <n>" and writes DIR/port
#   pop3-server.sh stop DIR    stop it
#   pop3-server.sh run DIR     as start, but stays in the foreground and stops
#                              the server when it ends or is terminated
# The user "oz" with password "ozheslo" has the mailbox DIR/mail/oz (a
# Maildir; messages put into its "new" folder are delivered).
# Run as root, the mail processes take the uid of "nobody", since Dovecot
# never reads mail as root; otherwise everything runs as the current user.
set -euo pipefail

cmd=${1:?usage: pop3-server.sh start|stop DIR}
dir=$(realpath -m "${2:?usage: pop3-server.sh start|stop DIR}")
conf="$dir/dovecot.conf"
# Dovecot's sockets live in its base_dir, and a socket's path holds at most
# 107 bytes (the longest name Dovecot gives is 22): a deep DIR (Wine's
# temporary folder) gets a short folder in /tmp for them instead of DIR/run.
run=$dir/run
[ -f "$dir/run-dir" ] && run=$(cat "$dir/run-dir")

running() { [ -f "$run/master.pid" ] && kill -0 "$(cat "$run/master.pid")" 2>/dev/null; }

# Removes the short folder of the sockets once the server has ended.
forget_run_dir() {
  if [ -f "$dir/run-dir" ]; then
    rm -rf "$run"
    rm -f "$dir/run-dir"
  fi
}

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

configure() {
  mkdir -p "$dir"
  if [ $((${#dir} + 4 + 23)) -gt 107 ]; then
    run=$(mktemp -d /tmp/oz-pop3.XXXXXX)
    chmod 0755 "$run"
    echo "$run" >"$dir/run-dir"
  fi
  mkdir -p "$run" "$dir/state" "$dir/mail/oz/new" "$dir/mail/oz/cur" "$dir/mail/oz/tmp"
  port=$(free_port)
  if [ "$(id -u)" = 0 ]; then
    mail_uid=$(id -u nobody)
    mail_gid=$(id -g nobody)
    users=""
    # The mail processes, running as nobody, must reach and change the
    # Maildir; the tests put messages into it as root.
    chmod 0755 "$dir"
    chmod -R a+rwX "$dir/mail"
  else
    mail_uid=$(id -u)
    mail_gid=$(id -g)
    me=$(id -un)
    users="default_internal_user = $me
default_internal_group = $(id -gn)
default_login_user = $me"
  fi
  printf 'oz:{PLAIN}ozheslo\n' >"$dir/passwd"
  chmod 0644 "$dir/passwd"
  cat >"$conf" <<CONF
base_dir = $run
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
first_valid_uid = 1
mail_location = maildir:$dir/mail/%u
pop3_uidl_format = %08Xu%08Xv
$users
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/passwd
}
userdb {
  driver = static
  args = uid=$mail_uid gid=$mail_gid home=$dir/mail/%u
}
service pop3-login {
  chroot =
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
}
service anvil {
  chroot =
}
CONF
}

wait_until_listening() {
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port" >"$dir/port"
      echo "PORT $port"
      return 0
    fi
    sleep 0.1
  done
  echo "dovecot did not start; its log:" >&2
  tail -n 30 "$dir/dovecot.log" >&2 || true
  return 1
}

case "$cmd" in
start)
  if running; then
    echo "PORT $(cat "$dir/port")"
    exit 0
  fi
  configure
  dovecot -c "$conf"
  wait_until_listening
  ;;
run)
  configure
  dovecot -F -c "$conf" &
  server=$!
  trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$dir/port"; forget_run_dir' EXIT
  trap 'exit 0' TERM INT HUP
  wait_until_listening
  wait $server
  ;;
stop)
  if running; then
    pid=$(cat "$run/master.pid")
    kill "$pid"
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -f "$dir/port"
  forget_run_dir
  ;;
*)
  echo "unknown command $cmd" >&2
  exit 2
  ;;
esac
