#!/bin/sh
# with_pulse.sh COMMAND...: runs COMMAND with a PulseAudio daemon of its own,
# whose only device is a null sink: its monitor is then the default capture
# endpoint, so what is played on the default output comes back as the
# microphone. Nothing of the daemon outlives the command.
set -eu
dir=$(mktemp -d /tmp/veloro-wine-pulse-XXXXXX)
daemon=
cleanup() {
  if [ -n "$daemon" ]; then kill -KILL "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

HOME=$dir XDG_RUNTIME_DIR=$dir pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr --log-level=error \
  -L "module-null-sink sink_name=veloro_out rate=48000 channels=2" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" 2>"$dir/daemon.log" &
daemon=$!

export PULSE_SERVER="unix:$dir/native"
# The socket is made last, once the sink exists; a daemon that dies ends the wait.
tries=0
until pactl info >/dev/null 2>&1; do
  if ! kill -0 "$daemon" 2>/dev/null; then echo "pulseaudio exited:" >&2; cat "$dir/daemon.log" >&2; exit 1; fi
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ]; then echo "pulseaudio did not come up" >&2; cat "$dir/daemon.log" >&2; exit 1; fi
  sleep 0.05
done
"$@"
