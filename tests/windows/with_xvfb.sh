#!/bin/sh
# with_xvfb.sh COMMAND...: runs COMMAND on an X server of its own, on a
# display number the server picks among the free ones.
set -eu
dir=$(mktemp -d /tmp/veloro-wine-x-XXXXXX)
server=
cleanup() {
  if [ -n "$server" ]; then kill -KILL "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
# The server writes its display number once it accepts clients.
read -r number <"$dir/display" || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
"$@"
