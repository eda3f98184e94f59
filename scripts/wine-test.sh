#!/usr/bin/env bash
# Runs a Windows test program under Wine and shows its report on standard
# output, as CTest expects: Qt's test library sends a report meant for the
# console to the debugger when the process has no console of its own (always
# so under Wine, which also keeps QT_* variables from Windows programs), so
# the report is written to a file beside the program (PROGRAM.report.txt,
# read again by scripts/windows-test.sh for what was skipped) and shown.
# Usage: scripts/wine-test.sh PROGRAM.exe [ARGUMENT...]
set -u
report=${1%.exe}.report.txt
rm -f "$report"
rc=0
# Wine's own output goes to a file: the wineserver and explorer a test
# happens to start outlive it, and would hold CTest's pipe open until the
# test's time is up.
log=${1%.exe}.wine.txt
wine "$@" -o "Z:$report,txt" >"$log" 2>&1 </dev/null || rc=$?
[ -f "$report" ] && cat "$report"
[ $rc = 0 ] || cat "$log"
exit $rc
