#!/usr/bin/env bash
# The demo: sets up the machine, builds, starts the reference server with its demo data on
# 127.0.0.1:8443 (the default server host of a fresh install), lays out an install directory and
# starts the client with the demo user shown. Without a display it runs the same flow offscreen
# and writes screenshots. The server stops when the client ends.
#   scripts/demo.sh [folder]     (default: ./demo-run)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
demo=$(realpath -m "${1:-demo-run}")

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target QMRmain qmr-refserver qmr-demo-driver qmr-demo-sender UnzipK4N >/dev/null

data="$demo/server-data" install="$demo/QMR" config="$demo/config"
mkdir -p "$data" "$install" "$config/QMR"

"$root/build/bin/qmr-refserver" --data "$data" --https-port 8443 --http-port -1 --bind 127.0.0.1 --demo --quiet \
  > "$demo/server.out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if [ -f "$data/tls/server.crt" ] && curl -s --cacert "$data/tls/server.crt" -o /dev/null https://localhost:8443/SSL/Update_Log.asp; then
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "the reference server did not start:" >&2; cat "$demo/server.out" >&2; exit 1
  fi
  sleep 0.1
done

# The install directory: the unpack tool and its registration template beside the client.
cp "$root/build/bin/UnzipK4N.exe" "$install/"
cp "$root/packaging/Setzxz.tou" "$install/"
# Settings as a previous login leaves them, so the demo opens straight into the main window.
if [ ! -f "$config/QMR/qmrukz.ini" ]; then
  printf '[main]\nnum=0\nssl=1\nip=localhost:8443\ntimeout=90\nreload_time=30\nfile_ser0=1\ndir=%s\n' "$HOME" \
    > "$config/QMR/qmrukz.ini"
  chmod 600 "$config/QMR/qmrukz.ini"
fi

export QMR_HOME="$install" QMR_CA_FILE="$data/tls/server.crt" XDG_CONFIG_HOME="$config"
sed -n '/Demo users/,$p' "$demo/server.out"
echo "Log in as DEMO01 with the password QMRDEMO1."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$root/build/bin/QMRmain.exe" DOLAK4N
else
  echo "No display: running the same flow offscreen."
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$demo/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  fi
  QT_QPA_PLATFORM=offscreen "$root/build/bin/qmr-demo-driver" --user DEMO01 --password QMRDEMO1 \
    --shots "$demo/screenshots"
fi
