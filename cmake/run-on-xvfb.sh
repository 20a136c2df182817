#!/usr/bin/env bash
# Runs a test program on the X11 platform against a private virtual X server: Xvfb picks a free
# display itself and says which once it accepts clients, so parallel runs never race for one.
#   run-on-xvfb.sh program [arguments...]
set -euo pipefail

dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# Blocks until the server has written its display number, or has ended without one.
display=$(head -n 1 <"$dir/display" || true)
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
"$@"
