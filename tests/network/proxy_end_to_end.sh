#!/usr/bin/env bash
# The program behind a proxy, end to end: started with https_proxy naming a proxy (tinyproxy on
# 127.0.0.1) and with no way to look up the maker's host itself (an empty hosts file, a name
# server that does not exist), it fetches the manifest through the proxy: the state file records
# today's check, and the proxy's log shows the CONNECT. Without https_proxy the same start fetches
# nothing. The maker's server is an openssl s_server on 127.0.77.1:443 with a certificate of a
# test authority; in its own mount namespace the program sees that authority as the system's only
# trusted root, and the proxy sees a hosts file that names the server's address.
#
# Usage: proxy_end_to_end.sh PROGRAM WEB_HOST     (exit 77: the test cannot run here)
set -euo pipefail
program=$(realpath "$1")
host=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

command -v tinyproxy >/dev/null || { echo "tinyproxy is not installed"; exit 77; }
unshare -m true 2>/dev/null || { echo "no mount namespace here"; exit 77; }
cd "$work"

# The maker's server, with a certificate for its host from the test authority.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Tessaroll proxy test CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=$host" 2>/dev/null
printf 'subjectAltName=DNS:%s\n' "$host" >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
mkdir -p www/velmora-software/Tessaroll
printf '{"version": "1"}' >www/velmora-software/Tessaroll/update.json  # no notice box
(cd www && exec openssl s_server -quiet -WWW -accept 127.0.77.1:443 -cert ../server.pem \
   -key ../server.key) >server.log 2>&1 &
pids+=($!)

# The proxy, which finds the server through its hosts file.
port=$((20000 + RANDOM % 20000))
printf '127.0.77.1 %s\n' "$host" >proxy-hosts
printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nLogLevel Info\nAllow 127.0.0.1\n' "$port" \
  >tinyproxy.conf
unshare -m sh -c 'mount --make-rprivate / && mount --bind proxy-hosts /etc/hosts &&
                  exec tinyproxy -d -c tinyproxy.conf' >proxy.log 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  grep -q "Accepting connections" proxy.log 2>/dev/null && grep -q "ACCEPT" server.log 2>/dev/null &&
    break
  sleep 0.1
done
grep -q "Accepting connections" proxy.log || fail "tinyproxy did not start: $(cat proxy.log)"

# The program, in a namespace of its own: no name lookup, the test authority as the only root.
: >no-hosts
printf 'nameserver 127.77.0.53\n' >resolv.conf
start() {  # start NAME SECONDS [VARIABLE=VALUE...]: runs the program with folders of its own
  local name=$1 seconds=$2  # until its state file appears, for at most SECONDS
  shift 2
  mkdir -p "$name"
  env -u https_proxy -u HTTPS_PROXY -u http_proxy -u HTTP_PROXY -u all_proxy -u ALL_PROXY \
      -u no_proxy -u NO_PROXY HOME="$work/$name" LOCALAPPDATA="$work/$name/Local" \
      APPDATA="$work/$name/Roaming" PROGRAMDATA="$work/$name/ProgramData" \
      QT_QPA_PLATFORM=offscreen "$@" \
      unshare -m sh -c 'mount --make-rprivate / && mount --bind no-hosts /etc/hosts &&
                        mount --bind resolv.conf /etc/resolv.conf &&
                        mount --bind ca.pem /etc/ssl/certs/ca-certificates.crt &&
                        exec "$0"' "$program" >"$name.log" 2>&1 &
  local pid=$!
  for _ in $(seq $((seconds * 10))); do
    [ -z "$(find "$name" -name update-state.json)" ] || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

start direct 8  # longer than the fetch's 5 s time-out
[ -n "$(find direct -name installation-id.txt)" ] || fail "the program did not start: $(cat direct.log)"
[ -z "$(find direct -name update-state.json)" ] ||
  fail "the program fetched without the proxy: it could look the host up itself"
grep -q CONNECT proxy.log && fail "the program used the proxy without being told"

start proxied 20 "https_proxy=http://127.0.0.1:$port"
state=$(find proxied -name update-state.json)
[ -n "$state" ] || fail "no state file after the start through the proxy; program: $(cat proxied.log)"
grep -q "\"last_check\": \"$(date +%F)\"" "$state" || fail "state file: $(cat "$state")"
grep -q "CONNECT $host:443" proxy.log || fail "no CONNECT in the proxy's log: $(cat proxy.log)"
echo "fetched through the proxy: $(cat "$state"); proxy: $(grep "CONNECT $host" proxy.log)"
