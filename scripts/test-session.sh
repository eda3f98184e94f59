#!/usr/bin/env bash
# A desktop session of today's kind for tests: a private D-Bus session bus
# and Xfce's panel, whose status tray is a StatusNotifierItem host (the tray
# protocol of KDE Plasma, Xfce and GNOME's AppIndicator extension).
#   test-session.sh start DIR x11      on a virtual X display (Xvfb)
#   test-session.sh start DIR wayland  under Weston's headless back end; the
#                                      panel and X programs run on XWayland
#   test-session.sh stop DIR           stop it all
#   test-session.sh run DIR CMD...     run a command in the session
#   test-session.sh shot DIR FILE      the whole screen as a PNG file, as the
#                                      X server or the compositor shows it
# DIR/env holds the session's environment (DISPLAY, DBUS_SESSION_BUS_ADDRESS,
# XDG_RUNTIME_DIR; under Wayland also WAYLAND_DISPLAY, XDG_SESSION_TYPE).
set -euo pipefail
self=$(realpath "$0")
cmd=${1:?usage: test-session.sh start|stop|run|shot DIR}
dir=$(realpath -m "${2:?usage: test-session.sh start|stop|run|shot DIR}")
shift 2

wait_for() { # tries (of 0.1 s), command...
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

fail() {
  echo "test-session: $*" >&2
  for log in "$dir"/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  "$self" stop "$dir" || true
  exit 1
}

# Running, and not only waiting to be reaped.
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state#Z}" = "$state" ]
}

tray_host_up() {
  [ "$(dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered 2>/dev/null |
    awk '{print $NF}')" = true ]
}

panel_mapped() {
  xwininfo -root -tree 2>/dev/null | grep -q '"xfce4-panel": ("xfce4-panel"'
}

case "$cmd" in
start)
  kind=${1:?usage: test-session.sh start DIR x11|wayland}
  "$self" stop "$dir" 2>/dev/null || true
  rm -rf "$dir"
  mkdir -p "$dir/runtime" "$dir/config/xfce4/xfconf/xfce-perchannel-xml" "$dir/cache" "$dir/data"
  chmod 700 "$dir/runtime"
  # One panel along the bottom edge holding only the status tray.
  cat >"$dir/config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="icon-size" type="uint" value="24"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF
  export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
    XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
  env=("XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR")
  case "$kind" in
  x11)
    exec 3>"$dir/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/server.pid"
    exec 3>&-
    wait_for 100 test -s "$dir/displayfd" || fail "Xvfb did not start"
    DISPLAY=":$(head -n1 "$dir/displayfd" | tr -d '[:space:]')"
    ;;
  wayland)
    # Weston locks an idle screen; a test session is never idle.
    weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 \
      --xwayland --idle-time=0 --socket=wayland-oz --debug --log="$dir/weston.log" \
      --logger-scopes="${OZ_WESTON_LOG_SCOPES:-log}" \
      >"$dir/weston-out.log" 2>&1 &
    echo $! >"$dir/server.pid"
    wait_for 100 grep -q 'xserver listening on display' "$dir/weston.log" ||
      fail "Weston did not start its XWayland"
    DISPLAY=$(grep -o 'xserver listening on display :[0-9]*' "$dir/weston.log" | awk '{print $NF}')
    export WAYLAND_DISPLAY=wayland-oz XDG_SESSION_TYPE=wayland
    env+=("WAYLAND_DISPLAY=$WAYLAND_DISPLAY" "XDG_SESSION_TYPE=wayland")
    ;;
  *)
    fail "unknown session kind $kind"
    ;;
  esac
  export DISPLAY
  wait_for 100 xdpyinfo || fail "the X display $DISPLAY does not answer"
  # The bus starts Xfce's settings daemon on demand with its own environment.
  dbus-daemon --session --fork --print-address=5 --print-pid=6 \
    5>"$dir/bus.address" 6>"$dir/bus.pid" || fail "no session bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
  env+=("DISPLAY=$DISPLAY" "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS")
  printf '%s\n' "${env[@]}" >"$dir/env"
  GDK_BACKEND=x11 xfce4-panel --disable-wm-check >"$dir/panel.log" 2>&1 &
  echo $! >"$dir/panel.pid"
  wait_for 200 tray_host_up || fail "the panel's status tray did not come up"
  wait_for 100 panel_mapped || fail "the panel did not show"
  ;;
stop)
  for p in panel bus server; do
    if [ -f "$dir/$p.pid" ]; then
      pid=$(cat "$dir/$p.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do
        alive "$pid" || break
        sleep 0.1
      done
      rm -f "$dir/$p.pid"
    fi
  done
  rm -f "$dir/env"
  ;;
run)
  [ -f "$dir/env" ] || { echo "test session is not running" >&2; exit 1; }
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM
  while IFS= read -r line; do
    export "${line?}"
  done <"$dir/env"
  exec "$@"
  ;;
shot)
  [ -f "$dir/env" ] || { echo "test session is not running" >&2; exit 1; }
  file=$(realpath -m "${1:?usage: test-session.sh shot DIR FILE}")
  if grep -q '^WAYLAND_DISPLAY=' "$dir/env"; then
    # What the compositor shows, X and Wayland windows alike.
    shots=$(mktemp -d)
    (cd "$shots" && "$self" run "$dir" weston-screenshooter >/dev/null 2>&1)
    mv "$shots"/*.png "$file"
    rmdir "$shots"
  else
    "$self" run "$dir" import -window root "$file"
  fi
  ;;
*)
  echo "unknown command $cmd" >&2
  exit 2
  ;;
esac
