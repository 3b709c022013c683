#!/usr/bin/env bash
# Runs a command in the HTTPS test world:
#   - one development server program per test certificate (good, untrusted, expired,
#     wronghost, unreachable-crl), each serving a 21 MiB package setup.exe over HTTP
#     and HTTPS; the command finds them in ZV_HTTPS_<NAME> (https://localhost:PORT) and
#     ZV_HTTP_<NAME> (http://127.0.0.1:PORT), NAME in upper case with "_" for "-", and
#     the package's MD5 in ZV_HTTPS_PACKAGE_MD5;
#   - a machine that trusts the test CA: the command runs in a private mount namespace
#     where the system CA bundle is the machine's own plus the test CA. Wine builds the
#     Root store of its Windows programs from that bundle, and native libcurl reads it,
#     so the test CA is trusted as a root the system holds, and only inside this
#     command: the machine's bundle is never changed, and nothing is left to undo.
#
#   https-world.sh DEVSERVER CERT_DIR COMMAND [ARG...]
set -euo pipefail
devserver=$1 certs=$2
shift 2
bundle=/etc/ssl/certs/ca-certificates.crt
for f in "$devserver" "$certs/ca.pem" "$bundle"; do
  [ -e "$f" ] || { echo "[https] missing $f" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT

head -c $((21 * 1024 * 1024 + 12345)) /dev/urandom >"$work/setup.exe"
ZV_HTTPS_PACKAGE_MD5=$(md5sum "$work/setup.exe" | cut -d' ' -f1)
export ZV_HTTPS_PACKAGE_MD5
for name in good untrusted expired wronghost unreachable-crl; do
  # Made here, not by the server's redirection: the background shell may not have run
  # yet when the loop below first reads it.
  : >"$work/$name.out"
  "$devserver" --package "$work/setup.exe" --tls-cert "$certs/$name.pem" --tls-key "$certs/$name-key.pem" \
    >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
done
i=0
for name in good untrusted expired wronghost unreachable-crl; do
  # Each server prints its two addresses once it listens.
  while [ "$(wc -l <"$work/$name.out")" -lt 2 ]; do
    if [ $((i += 1)) -gt 500 ]; then
      echo "[https] the $name server did not start:" >&2
      cat "$work/$name.err" >&2
      exit 1
    fi
    sleep 0.02
  done
  var=$(echo "$name" | tr 'a-z-' 'A-Z_')
  export "ZV_HTTP_$var=$(sed -n 1p "$work/$name.out")" "ZV_HTTPS_$var=$(sed -n 2p "$work/$name.out")"
done

cat "$bundle" "$certs/ca.pem" >"$work/bundle.crt"
# Not exec: the servers are stopped and the folder removed when the command ends.
set +e
unshare --mount --propagation private -- bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
  world "$work/bundle.crt" "$bundle" "$@"
rc=$?
exit $rc
