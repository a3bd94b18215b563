#!/bin/sh
# TLS servers for the Windows fetch under Wine, where the tests' own servers (Qt on Schannel)
# cannot serve TLS: two openssl s_server processes on 127.0.0.1, one with the certificate for
# "localhost" and one with the certificate for "other.example", both from the test authority and
# both answering every request with the manifest, framed by Content-Length. "start" writes their
# ports, one a line, to FOLDER/ports; "stop" ends them.
#
# Usage: tls_servers.sh start|stop FOLDER [CERTIFICATES]
set -eu
action=$1
folder=$2

if [ "$action" = stop ]; then
  for pid_file in "$folder"/*.pid; do
    [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null || true
    rm -f "$pid_file"
  done
  exit 0
fi

certificates=$(cd "$3" && pwd)
mkdir -p "$folder"
rm -f "$folder/ports"
printf 'HTTP/1.1 200 OK\r\nContent-Length: 21\r\nConnection: close\r\n\r\n{"version": "2026.9"}' \
  >"$folder/update.json"
for name in localhost other; do
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + $(od -An -N2 -tu2 /dev/urandom) % 20000))
    (cd "$folder" && exec setsid openssl s_server -quiet -HTTP -accept "127.0.0.1:$port" \
       -cert "$certificates/$name.pem" -key "$certificates/$name.key" \
       </dev/null >"$folder/$name.log" 2>&1) &
    echo $! >"$folder/$name.pid"
    sleep 0.3
    if kill -0 "$(cat "$folder/$name.pid")" 2>/dev/null; then
      echo "$port" >>"$folder/ports"
      break
    fi
  done
done
[ "$(wc -l <"$folder/ports")" -eq 2 ] || { echo "the TLS servers did not start"; exit 1; }
