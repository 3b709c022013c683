#!/usr/bin/env bash
# Runs a command beside real HTTP proxies on loopback: tinyproxy, each instance on a
# free port with a configuration file of its own in a temporary folder, logging every
# request it serves. The command finds them in
#   ZV_PROXY_OPEN=127.0.0.1:PORT   a proxy that serves every client
#   ZV_PROXY_AUTH=127.0.0.1:PORT   one that asks for Basic credentials (user
#                                  ZV_PROXY_AUTH_USER, password ZV_PROXY_AUTH_PASSWORD)
#   ZV_PROXY_DEAD=127.0.0.1:PORT   a loopback port on which nothing listens
# and their logs in ZV_PROXY_OPEN_LOG and ZV_PROXY_AUTH_LOG (paths of this machine;
# under Wine they are on drive Z:). The proxies are stopped and the folder removed
# when the command ends.
#
#   proxy-world.sh COMMAND [ARG...]
set -euo pipefail
command -v tinyproxy >/dev/null || { echo "[proxy] tinyproxy is not installed (./run setup)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT

# Ports the kernel hands out; the dead one stays free because nothing binds it again
# (the ephemeral range is large and the test runs for a minute).
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_proxy() {  # name, extra configuration lines
  local name=$1 extra=$2 port
  port=$(free_port)
  cat >"$work/$name.conf" <<CONF
Port $port
Listen 127.0.0.1
Timeout 60
MaxClients 32
LogFile "$work/$name.log"
LogLevel Info
PidFile "$work/$name.pid"
Allow 127.0.0.1
DisableViaHeader Yes
$extra
CONF
  tinyproxy -d -c "$work/$name.conf" >"$work/$name.out" 2>&1 &
  pids+=($!)
  local i=0
  until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    if [ $((i += 1)) -gt 250 ]; then
      echo "[proxy] tinyproxy ($name) did not start:" >&2
      cat "$work/$name.out" "$work/$name.log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.02
  done
  local var
  var=$(echo "$name" | tr 'a-z' 'A-Z')
  export "ZV_PROXY_$var=127.0.0.1:$port" "ZV_PROXY_${var}_LOG=$work/$name.log"
}

export ZV_PROXY_AUTH_USER=alice ZV_PROXY_AUTH_PASSWORD=Wonder1and
start_proxy open ""
start_proxy auth "BasicAuth $ZV_PROXY_AUTH_USER $ZV_PROXY_AUTH_PASSWORD"
ZV_PROXY_DEAD=127.0.0.1:$(free_port)
export ZV_PROXY_DEAD

# Not exec: the proxies are stopped when the command ends.
set +e
"$@"
exit $?
