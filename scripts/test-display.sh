#!/usr/bin/env bash
# A private X display (Xvfb) with a system tray host (trayer), for tests of
# windows and of the tray icon.
#   test-display.sh start DIR [wm] [notray]
#                                    start; writes the display name to DIR/display;
#                                    with "wm" also a window manager (openbox),
#                                    with "notray" no tray host (the test starts one)
#   test-display.sh stop DIR         stop them
#   test-display.sh run DIR CMD...   run a command on that display
# The screen is 1280x1024 unless OZ_DISPLAY_SCREEN says otherwise (WxHxDEPTH).
set -euo pipefail
cmd=${1:?usage: test-display.sh start|stop|run DIR}
dir=$(realpath -m "${2:?}")
shift 2
with_wm=0
with_tray=1
if [ "$cmd" = start ]; then
  for opt in "$@"; do
    case "$opt" in
    wm) with_wm=1 ;;
    notray) with_tray=0 ;;
    *) echo "unknown option $opt" >&2; exit 2 ;;
    esac
  done
fi

case "$cmd" in
start)
  mkdir -p "$dir"
  # Xvfb names the display it took through -displayfd, yet while other X
  # servers start beside it (parallel fixtures, Weston's XWayland) it has
  # been seen to name one and then not answer there. So a display counts
  # only once it answers and its server still runs; otherwise it is tried
  # again.
  started_display=0
  for attempt in 1 2 3 4 5; do
    rm -f "$dir/displayfd"
    exec 3>"$dir/displayfd"
    Xvfb -displayfd 3 -screen 0 "${OZ_DISPLAY_SCREEN:-1280x1024x24}" -nolisten tcp \
      >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    echo $xvfb >"$dir/xvfb.pid"
    exec 3>&-
    for _ in $(seq 1 100); do
      [ -s "$dir/displayfd" ] && break
      sleep 0.1
    done
    num=$(head -n1 "$dir/displayfd" | tr -d '[:space:]')
    if [ -n "$num" ]; then
      for _ in $(seq 1 50); do
        if DISPLAY=":$num" xdpyinfo >/dev/null 2>&1 && kill -0 "$xvfb" 2>/dev/null; then
          started_display=1
          break
        fi
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
      done
    fi
    [ $started_display = 1 ] && break
    echo "test-display: Xvfb attempt $attempt gave no display that answers" >&2
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  [ $started_display = 1 ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; "$0" stop "$dir"; exit 1; }
  echo ":$num" >"$dir/display"
  if [ $with_tray = 1 ]; then
    # The tray host is up once it owns the display's tray selection (asked
    # through Debian's Python, which has python3-xlib).
    tray_owned() {
      DISPLAY=":$num" /usr/bin/python3 -c 'from Xlib import display
d = display.Display()
raise SystemExit(0 if d.get_selection_owner(d.intern_atom("_NET_SYSTEM_TRAY_S0")) else 1)' \
        >/dev/null 2>&1
    }
    for attempt in 1 2 3; do
      DISPLAY=":$num" trayer --edge bottom --align right --widthtype pixel --width 200 \
        --heighttype pixel --height 32 --transparent false >"$dir/trayer.log" 2>&1 &
      trayer=$!
      echo $trayer >"$dir/trayer.pid"
      for _ in $(seq 1 100); do
        tray_owned && break
        kill -0 "$trayer" 2>/dev/null || break
        sleep 0.1
      done
      tray_owned && break
      echo "test-display: trayer attempt $attempt did not take the tray" >&2
      kill "$trayer" 2>/dev/null || true
    done
    tray_owned || {
      echo "no tray host on :$num" >&2
      cat "$dir/trayer.log" >&2
      "$0" stop "$dir"
      exit 1
    }
  fi
  if [ $with_wm = 1 ]; then
    # A window manager decides focus the way a desktop does: new windows
    # get it unless they decline, clicks give it.
    DISPLAY=":$num" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    echo $! >"$dir/openbox.pid"
    for _ in $(seq 1 100); do
      wm=$(DISPLAY=":$num" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '{print $NF}' || true)
      if [ -n "$wm" ] && DISPLAY=":$num" xprop -id "$wm" _NET_WM_NAME 2>/dev/null | grep -q Openbox; then
        break
      fi
      sleep 0.1
    done
  fi
  ;;
stop)
  for p in openbox trayer xvfb; do
    if [ -f "$dir/$p.pid" ]; then
      kill "$(cat "$dir/$p.pid")" 2>/dev/null || true
      rm -f "$dir/$p.pid"
    fi
  done
  rm -f "$dir/display"
  ;;
run)
  [ -f "$dir/display" ] || { echo "test display is not running" >&2; exit 1; }
  DISPLAY=$(cat "$dir/display")
  export DISPLAY
  exec "$@"
  ;;
*)
  echo "unknown command $cmd" >&2
  exit 2
  ;;
esac
