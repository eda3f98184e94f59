#!/usr/bin/env bash
# Runs a Windows test program under Wine and shows its report on standard
# output, as CTest expects: Qt's test library sends a report meant for the
# console to the debugger when the process has no console of its own (always
# so under Wine, which also keeps QT_* variables from Windows programs), so
# the report is written to a file beside the program (PROGRAM.report.txt,
# read again by scripts/windows-test.sh for what was skipped) and shown.
# Usage: scripts/wine-test.sh PROGRAM.exe [ARGUMENT...]
set -u
# Wine's own output (a crash's trace) goes to PROGRAM.wine.txt, shown after
# the report: the processes Wine starts beside the program (its server,
# services and desktop) keep the output they were given open until the last
# Wine program ends, and CTest would wait for them.
report=${1%.exe}.report.txt
wine_log=${1%.exe}.wine.txt
rm -f "$report" "$wine_log"
rc=0
wine "$@" -o "Z:$report,txt" >"$wine_log" 2>&1 </dev/null || rc=$?
[ -f "$report" ] && cat "$report"
[ -s "$wine_log" ] && cat "$wine_log"
exit $rc
