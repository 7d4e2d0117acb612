#!/bin/bash
# Sourced: two server machines (ExtensionHost with Portico in prefixes of their own) behind a
# balancer of their own (Debian's nginx, with its own prefix and configuration in WORK), TLS at
# the balancer with certificates made here; all of it ends with the shell. Needs BUILD, TOOLS,
# WORK and P, the first of the ports:
#   +0, +1  the two hosts           +2  the balancer, plain HTTP
#   +3      TLS: the trusted certificate for the server name "localhost", else a stray one
#   +4      TLS, the trusted certificate whatever the name
#   +5      TLS, a certificate no machine trusts
#   +6      TLS, a trusted certificate for the address 127.0.0.1
#   +7      TLS as +3, but idle connections are closed after a second
#   +8      plain HTTP as +2, but the answers name their objects under the other host's route
#   +9      plain HTTP as +2, but the answers name their objects in no identifier's form
# Sets ROOT_CERT (the root to trust, DER, Windows path), JOURNALS and ACCESS_LOG.
export PREFIX_ROOT="$BUILD/prefixes"
bin="$BUILD/bin"
win() { local p="$1"; echo "Z:${p//\//\\}"; }
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
if [ ! -x "$NGINX" ]; then
  echo "nginx is not installed: run tools/setup.sh" >&2
  return 1
fi

nginx_pid=""
host_pids=()
stop_all() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null
    wait "$nginx_pid" 2>/dev/null
  fi
  for m in a b; do
    MACHINE="balancer_$m" "$TOOLS/wine-run" taskkill /f /im ExtensionHost.exe >/dev/null 2>&1
  done
  for pid in "${host_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
trap stop_all EXIT

rm -rf "$WORK"
mkdir -p "$WORK/nginx/logs"

# Certificates: a root the client machine trusts, a server certificate it issued for
# "localhost", and a stray self-signed one for the same name.
(
  cd "$WORK" || exit 1
  openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 2 \
    -subj "/CN=Balancer test root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" &&
  openssl x509 -in root.pem -outform der -out root.der &&
  openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" &&
  printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
    >server.ext &&
  openssl x509 -req -in server.csr -CA root.pem -CAkey root.key -CAcreateserial \
    -out server.pem -days 2 -extfile server.ext &&
  # The platform's name check matches an address against DNS entries only, so this one
  # names the address both ways.
  openssl req -newkey rsa:2048 -nodes -keyout address.key -out address.csr -subj "/CN=127.0.0.1" &&
  printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
    >address.ext &&
  openssl x509 -req -in address.csr -CA root.pem -CAkey root.key -CAcreateserial \
    -out address.pem -days 2 -extfile address.ext &&
  openssl req -x509 -newkey rsa:2048 -nodes -keyout stray.key -out stray.pem -days 2 \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost"
) >"$WORK/openssl.log" 2>&1 || { cat "$WORK/openssl.log" >&2; return 1; }

# The server machines: each serves the sample calculator and the journal fixture, which
# notes every call it runs in a file of its machine's own, and the state keeper's tally per
# client object, under identifiers with the machine's route ("ha" or "hb").
start_host() {
  local m="$1" port="$2"
  local dir="$WORK/host_$m"
  mkdir -p "$dir"
  export MACHINE="balancer_$m"
  for dll in SampleObjects.dll BalancerJournal.dll; do
    "$TOOLS/wine-run" regsvr32 /s "$(win "$bin/$dll")" || return 1
  done
  # The objects tests' server set-up: the encoder, the catalog and its file, the tallies per
  # client object (lease ten minutes, bound 10,000).
  "$TOOLS/wine-run" "$bin/objects_server_setup.exe" "$(win "$dir/catalog.xml")" 600000 10000 ||
    return 1
  "$TOOLS/wine-run" "$bin/SteerageCmd.exe" add --class '{8F5C33CB-7935-411D-8B70-B104DDD372AF}' \
    --interface '{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}' --served >/dev/null || return 1
  "$TOOLS/wine-run" "$bin/SteerageCmd.exe" add --class '{4B7C2A90-3D1E-4F6A-9B2C-7E5D8A1F3C01}' \
    --interface '{4B7C2A90-3D1E-4F6A-9B2C-7E5D8A1F3C02}' --served >/dev/null || return 1
  "$TOOLS/wine-run" reg add 'HKLM\Software\Quenby\SOAP\Settings' /v ObjectRoute /d "h$m" \
    /f >/dev/null || return 1
  : >"$dir/journal.txt"
  BALANCER_JOURNAL="$(win "$dir/journal.txt")" BALANCER_HOST="$m" \
    "$TOOLS/wine-run" "$bin/ExtensionHost.exe" --port "$port" "$(win "$bin/Portico.dll")" \
    >"$dir/host.log" 2>&1 </dev/null &
  host_pids+=($!)
  unset MACHINE
  for _ in $(seq 400); do
    grep -q "serving http://127.0.0.1:$port/" "$dir/host.log" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "host $m does not serve on port $port:" >&2
  cat "$dir/host.log" >&2
  return 1
}
start_host a "$P" || return 1
start_host b "$((P + 1))" || return 1

# A balancer's server on port $1 whose answers name their objects as $2 says.
answers_renamed() {
  cat <<EOF
  server {
    listen 127.0.0.1:$1;
    location / {
      proxy_pass http://\$object_upstream;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_hide_header Quenby-Object;
      add_header Quenby-Object $2 always;
    }
  }
EOF
}

# The balancer, set up as README.md says.
printf 'user:{PLAIN}right-password\n' >"$WORK/nginx/users"
run_as=""
[ "$(id -u)" -eq 0 ] && run_as="user $(id -un);"
cat >"$WORK/nginx/nginx.conf" <<EOF
$run_as
daemon off;
# One worker: least_conn then sees every connection.
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
  # The connection's number, first: a test tells kept connections by it.
  log_format counted '\$connection \$server_port "\$request" \$status \$upstream_addr user=\$remote_user sni=\$ssl_server_name object=\$http_quenby_object';
  access_log $WORK/nginx/logs/access.log counted;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  # Calls that name an object go to the host its identifier's route names; the rest, first
  # calls included, to either.
  map \$http_quenby_object \$object_upstream {
    "~^ha\\." route_ha;
    "~^hb\\." route_hb;
    default hosts;
  }
  upstream route_ha {
    server 127.0.0.1:$P max_fails=0;
    keepalive 16;
  }
  upstream route_hb {
    server 127.0.0.1:$((P + 1)) max_fails=0;
    keepalive 16;
  }
  # For a test of forged routes: each object's identifier under the other host's route.
  map \$upstream_http_quenby_object \$swapped_object {
    "~^ha\\.(?<digits>.*)\$" "hb.\$digits";
    "~^hb\\.(?<digits>.*)\$" "ha.\$digits";
    default "";
  }
  upstream hosts {
    least_conn;
    # The tests kill serving processes and want both hosts back at once after, not after
    # the default 10 s out of rotation.
    server 127.0.0.1:$P max_fails=0;
    server 127.0.0.1:$((P + 1)) max_fails=0;
    keepalive 16;
  }
  proxy_http_version 1.1;
  server {
    listen 127.0.0.1:$((P + 2));
    location / {
      proxy_pass http://\$object_upstream;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
    }
  }
$(answers_renamed $((P + 8)) '$swapped_object')
$(answers_renamed $((P + 9)) '"h1.not-an-identifier"')
  server {
    listen 127.0.0.1:$((P + 3)) ssl default_server;
    ssl_certificate $WORK/stray.pem;
    ssl_certificate_key $WORK/stray.key;
    location / {
      return 200 "no server name";
    }
  }
  server {
    listen 127.0.0.1:$((P + 3)) ssl;
    listen 127.0.0.1:$((P + 4)) ssl;
    server_name localhost;
    ssl_certificate $WORK/server.pem;
    ssl_certificate_key $WORK/server.key;
    location / {
      proxy_pass http://hosts;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-Proto \$scheme;
      proxy_set_header X-Forwarded-Host \$http_host;
    }
    location /locked/ {
      auth_basic "test";
      auth_basic_user_file $WORK/nginx/users;
      proxy_pass http://hosts;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-Proto \$scheme;
      proxy_set_header X-Forwarded-Host \$http_host;
      proxy_set_header Authorization "";
    }
    location /closed/ {
      return 403;
    }
    location = /hello {
      return 200 "hello over TLS";
    }
  }
  server {
    listen 127.0.0.1:$((P + 7)) ssl;
    ssl_certificate $WORK/server.pem;
    ssl_certificate_key $WORK/server.key;
    keepalive_timeout 1s;
    location / {
      return 200 "soon closed";
    }
  }
  server {
    listen 127.0.0.1:$((P + 6)) ssl;
    ssl_certificate $WORK/address.pem;
    ssl_certificate_key $WORK/address.key;
    location / {
      return 200 "by address";
    }
  }
  server {
    listen 127.0.0.1:$((P + 5)) ssl;
    ssl_certificate $WORK/stray.pem;
    ssl_certificate_key $WORK/stray.key;
    location / {
      return 200 "stray";
    }
  }
}
EOF
"$NGINX" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" 2>"$WORK/nginx/start.log" &
nginx_pid=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$((P + 5))") 2>/dev/null && break
  kill -0 "$nginx_pid" 2>/dev/null || break
  sleep 0.05
done
if ! (exec 3<>"/dev/tcp/127.0.0.1/$((P + 5))") 2>/dev/null; then
  echo "nginx did not start:" >&2
  cat "$WORK/nginx/start.log" "$WORK/nginx/logs/error.log" >&2
  return 1
fi
ROOT_CERT="$(win "$WORK/root.der")"
JOURNALS="$(win "$WORK/host_a/journal.txt");$(win "$WORK/host_b/journal.txt")"
ACCESS_LOG="$(win "$WORK/nginx/logs/access.log")"

