#!/usr/bin/env bash
# Signs an installer for the watcher's update: a detached Ed25519 signature
# of the file's bytes, 64 bytes, to be published beside it.
#   scripts/sign-update.sh KEY FILE [SIGNATURE]
# KEY is the publisher's private key in PEM, made once with
#   openssl genpkey -algorithm ed25519 -out update-key.pem
# SIGNATURE defaults to FILE with its extension replaced by ".sig"
# (setupozk.exe -> setupozk.sig). The signature is checked against the
# key's public half, and the line the workstations' [LogOn] section takes is
# printed: UpdateKey=<Base64>.
set -euo pipefail

usage() {
  echo "usage: sign-update.sh KEY FILE [SIGNATURE]" >&2
  exit 2
}
key=${1:-}
file=${2:-}
[ -n "$key" ] && [ -n "$file" ] || usage
sig=${3:-${file%.*}.sig}
[ "$sig" = "$file" ] && sig=$file.sig
[ -r "$key" ] || { echo "sign-update: cannot read the key $key" >&2; exit 1; }
[ -r "$file" ] || { echo "sign-update: cannot read $file" >&2; exit 1; }
[ -s "$file" ] || { echo "sign-update: $file is empty" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl pkey -in "$key" -pubout -out "$tmp/public.pem"
if ! grep -q '^MCowBQYDK2VwAyEA' "$tmp/public.pem"; then
  echo "sign-update: $key is not an Ed25519 key" >&2
  exit 1
fi
# Ed25519 signs the message itself (no digest): -rawin.
openssl pkeyutl -sign -inkey "$key" -rawin -in "$file" -out "$tmp/signature"
openssl pkeyutl -verify -pubin -inkey "$tmp/public.pem" -rawin -in "$file" \
  -sigfile "$tmp/signature" >/dev/null
mv "$tmp/signature" "$sig"
echo "signed $file in $sig"
echo "UpdateKey=$(grep -v '^-----' "$tmp/public.pem" | tr -d '\n')"
