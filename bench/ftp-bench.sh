#!/usr/bin/env bash
# Our RETR beside curl's against the same local FTP server (pyftpdlib),
# passive mode, the same 200 MB file, alternating runs.
#   bench/ftp-bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: ftp-bench.sh BUILD_DIR [ROUNDS]}")
rounds=${2:-5}
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/root"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/root/big.bin"
/usr/bin/python3 "$root/scripts/ftp-server.py" "$work/root" oz ozheslo >"$work/port" &
server=$!
for _ in $(seq 1 100); do
  grep -q PORT "$work/port" 2>/dev/null && break
  sleep 0.1
done
port=$(awk '{print $2}' "$work/port")

ours=()
theirs=()
for i in $(seq 1 "$rounds"); do
  rm -f "$work/ours.bin" "$work/curl.bin"
  t=$("$build/bench/bench_ftp_retr" 127.0.0.1 "$port" oz ozheslo big.bin "$work/ours.bin" | awk '{print $1}')
  cmp -s "$work/root/big.bin" "$work/ours.bin" || { echo "our copy differs" >&2; exit 1; }
  c=$(curl -s --ftp-pasv --disable-epsv -o "$work/curl.bin" -w '%{time_total}' \
      "ftp://oz:ozheslo@127.0.0.1:$port/big.bin")
  cmp -s "$work/root/big.bin" "$work/curl.bin" || { echo "curl's copy differs" >&2; exit 1; }
  ours+=("$t")
  theirs+=("$c")
  echo "round $i: ours ${t}s, curl ${c}s"
done
/usr/bin/python3 - "${ours[*]}" "${theirs[*]}" <<'PY'
import statistics, sys
ours = [float(x) for x in sys.argv[1].split()]
curl = [float(x) for x in sys.argv[2].split()]
mb = 200
o, c = statistics.median(ours), statistics.median(curl)
print("median: ours %.3f s (%.0f MB/s), curl %.3f s (%.0f MB/s)" % (o, mb / o, c, mb / c))
print("throughput ratio ours/curl: %.2f" % (c / o))
PY
