#!/usr/bin/env bash
# Runs a program of this machine for a Windows test program under Wine.
# Wine starts a Unix program beside itself: the Windows side gets no process
# handle (no exit status, no way to end it) and not its standard error. This
# script keeps them in files of DIR instead:
#   DIR/stdin   the program's standard input: what is appended to it, as it
#               comes
#   DIR/stdout  its standard output, as it comes
#   DIR/stderr  its standard error
#   DIR/pid     this script's process id, once the program runs; a TERM to it
#               ends the program
#   DIR/child   the program's process id, for a KILL when TERM did not end it
#   DIR/status  the program's exit status, written once it ended
# With WATCH, the process id of the test program on this machine, the
# program is ended too once the test program is gone (a crash).
# Usage: scripts/wine-host-run.sh DIR WATCH|- PROGRAM [ARGUMENT...]
set -u
usage="usage: wine-host-run.sh DIR WATCH|- PROGRAM [ARGUMENT...]"
dir=${1:?$usage}
watch=${2:?$usage}
shift 2
# Nothing of Wine's own output is held open while the program runs.
exec </dev/null >/dev/null 2>>"$dir/run-errors"
# The environment Wine hands over names Windows' folders.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
[ -e "$dir/stdin" ] || : >"$dir/stdin"
"$@" < <(exec tail -f -n +1 --pid=$$ "$dir/stdin") >"$dir/stdout" 2>"$dir/stderr" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
if [ "$watch" != - ]; then
  (
    while kill -0 "$watch" 2>/dev/null; do sleep 1; done
    kill -TERM "$child" 2>/dev/null
  ) &
  watcher=$!
fi
echo "$child" >"$dir/child"
echo $$ >"$dir/pid.new" && mv "$dir/pid.new" "$dir/pid"
# A trapped signal ends the wait early; wait again until the program ended.
while true; do
  wait "$child"
  rc=$?
  kill -0 "$child" 2>/dev/null || break
done
[ -n "${watcher:-}" ] && kill "$watcher" 2>/dev/null
echo "$rc" >"$dir/status.new" && mv "$dir/status.new" "$dir/status"
