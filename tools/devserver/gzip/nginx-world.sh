#!/usr/bin/env bash
# Runs a command beside nginx on loopback that compresses what it serves: gzip on for
# application/octet-stream, the type the package is served as, as a server or proxy
# configured for "every download" would. nginx runs in the foreground as a child of
# this script, from a configuration, pid file, logs and temporary folders of its own
# in a temporary folder. The command finds
#   ZV_NGINX_BASE=http://127.0.0.1:PORT   the server
#   ZV_NGINX_PACKAGE_MD5=<md5>            the package, at /pkg/<md5>/setup.exe (21 MiB
#                                         of text, so that gzip makes it much smaller)
# nginx is stopped and the folder removed when the command ends.
#
#   nginx-world.sh COMMAND [ARG...]
set -euo pipefail
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "[nginx] nginx is not installed (./run setup)" >&2; exit 1; }

work=$(mktemp -d)
pid=
stop() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Text compresses well: a body that arrived compressed would be far from the package.
python3 - "$work/setup.exe" <<'PY'
import random, sys
r = random.Random(21)
words = [bytes(r.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(2, 9))) for _ in range(4000)]
with open(sys.argv[1], "wb") as f:
    size = 0
    while size < 21 * 1024 * 1024 + 4321:
        line = b" ".join(r.choice(words) for _ in range(12)) + b"\r\n"
        f.write(line)
        size += len(line)
PY
md5=$(md5sum "$work/setup.exe" | cut -d' ' -f1)
mkdir -p "$work/pkg/$md5" "$work/tmp"
mv "$work/setup.exe" "$work/pkg/$md5/setup.exe"

cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  types { }
  default_type application/octet-stream;
  gzip on;
  gzip_types application/octet-stream;
  gzip_min_length 1;
  server {
    listen 127.0.0.1:$port;
    root $work;
  }
}
CONF
"$nginx" -p "$work" -e "$work/error.log" -c "$work/nginx.conf" >"$work/nginx.out" 2>&1 &
pid=$!
i=0
until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
  if [ $((i += 1)) -gt 250 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "[nginx] nginx did not start:" >&2
    cat "$work/nginx.out" "$work/error.log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.02
done

export ZV_NGINX_BASE="http://127.0.0.1:$port" ZV_NGINX_PACKAGE_MD5="$md5"
set +e
"$@"
rc=$?
exit $rc
