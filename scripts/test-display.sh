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
  exec 3>"$dir/displayfd"
  Xvfb -displayfd 3 -screen 0 "${OZ_DISPLAY_SCREEN:-1280x1024x24}" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  exec 3>&-
  for _ in $(seq 1 100); do
    [ -s "$dir/displayfd" ] && break
    sleep 0.1
  done
  num=$(head -n1 "$dir/displayfd" | tr -d '[:space:]')
  [ -n "$num" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
  echo ":$num" >"$dir/display"
  if [ $with_tray = 1 ]; then
    DISPLAY=":$num" trayer --edge bottom --align right --widthtype pixel --width 200 \
      --heighttype pixel --height 32 --transparent false >"$dir/trayer.log" 2>&1 &
    echo $! >"$dir/trayer.pid"
    # The tray host owns the _NET_SYSTEM_TRAY_S0 selection once it is up.
    for _ in $(seq 1 100); do
      if DISPLAY=":$num" xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 &&
         DISPLAY=":$num" xdpyinfo >/dev/null 2>&1; then
        break
      fi
      sleep 0.1
    done
    sleep 0.5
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
