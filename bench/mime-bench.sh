#!/usr/bin/env bash
# Taking apart a message with a 20 MB Base64 attachment: our MIME splitter
# beside Python's email package, time and peak memory of each.
#   bench/mime-bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(realpath "${1:?usage: mime-bench.sh BUILD_DIR [ROUNDS]}")
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The message as the POP3 client spools it: CR LF lines, dot-stuffed,
# ending in a lone ".".
/usr/bin/python3 - "$work/message.eml" "$work/spool" <<'PY'
import base64, os, sys
payload = os.urandom(20 * 1024 * 1024)
b64 = base64.encodebytes(payload).replace(b"\n", b"\r\n")
msg = (b"From: vorna@example.cz\r\nSubject: Setupv08 build\r\nMIME-Version: 1.0\r\n"
       b"Content-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
       b"--=_b\r\nContent-Type: text/plain\r\n\r\nNova verze.\r\n"
       b"--=_b\r\nContent-Type: application/octet-stream; name=\"setupozk.eee\"\r\n"
       b"Content-Transfer-Encoding: base64\r\n\r\n" + b64 + b"--=_b--\r\n")
open(sys.argv[1], "wb").write(msg)
stuffed = b"\r\n".join(b"." + l if l.startswith(b".") else l for l in msg.split(b"\r\n"))
open(sys.argv[2], "wb").write(stuffed + b".\r\n")
PY

cat >"$work/python-email.py" <<'PY'
import email, email.policy, resource, sys, time
start = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
n = total = 0
for part in m.walk():
    if part.get_content_maintype() == "multipart":
        continue
    if part.get_filename() or part.get_content_maintype() != "text":
        total += len(part.get_payload(decode=True))
        n += 1
elapsed = time.perf_counter() - start
print("%.3f %d %d %d" % (elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, n, total))
PY

for i in $(seq 1 "$rounds"); do
  read -r ot orss on ob < <("$build/bench/bench_mime" "$work/spool")
  read -r pt prss pn pb < <(/usr/bin/python3 "$work/python-email.py" "$work/message.eml")
  echo "round $i: ours ${ot}s ${orss}kB peak ($on attachments, $ob bytes);" \
       "python email ${pt}s ${prss}kB peak ($pn attachments, $pb bytes)"
done
