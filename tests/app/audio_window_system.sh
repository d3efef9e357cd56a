#!/usr/bin/env bash
# The window's `system` source against a real sound server that this test starts itself: PulseAudio with a
# null sink and the native protocol on a socket of its own. A click track at 120 BPM plays into the null sink;
# the window under Xvfb (--react system --verbose) hears the sink's monitor and reports the tempo in its
# once-a-second "audio:" line. Then the server goes away (one line, no flood, the window keeps drawing) and
# comes back (the source reconnects). Finally a window with no server at all says so in one line and runs on.
# Exit 77 (skipped) when a tool is missing.
set -u
bin=${1:?usage: audio_window_system.sh path/to/starloom}
for tool in xvfb-run pulseaudio pactl paplay python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d)
mkdir -p "$work/home" "$work/config" "$work/pulse"
# Every process this test starts is ended by its id (kept in files, as some start in subshells).
cleanup() {
  for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
  sleep 0.3
  rm -rf "$work"
}
trap cleanup EXIT

# A 60-second click track at 120 BPM: 10 ms of a decaying 2 kHz tone every half second.
python3 - "$work/click.wav" <<'EOP'
import math, struct, sys, wave
rate, bpm, seconds = 44100, 120, 60
frames = bytearray(2 * rate * seconds)
t = 0.25
while t < seconds:
    start = int(round(t * rate))
    for k in range(rate // 100):
        if start + k >= rate * seconds: break
        s = k / rate
        v = 0.8 * math.exp(-s * 400) * math.sin(2 * math.pi * 2000 * s)
        struct.pack_into('<h', frames, 2 * (start + k), int(v * 32767))
    t += 60 / bpm
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
EOP

export PULSE_SERVER="unix:$work/pulse/native"
start_server() {
  # As root PulseAudio warns but runs in this per-user mode; the modules are named, nothing is loaded from
  # the system's configuration (-n).
  env HOME="$work/home" XDG_RUNTIME_DIR="$work/pulse" PULSE_RUNTIME_PATH="$work/pulse" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    -L "module-null-sink sink_name=starloom_test" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    >>"$work/pulse.log" 2>&1 &
  echo $! >"$work/server.pid"
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL: the sound server did not start"; cat "$work/pulse.log"; return 1
}
start_server || exit 1
# The click track, over and over, into the null sink.
(while [ -d "$work" ]; do
  paplay --device=starloom_test "$work/click.wav" 2>/dev/null &
  echo $! >"$work/paplay.pid"
  wait $! || sleep 0.5
done) &
echo $! >"$work/player.pid"

cat >"$work/session.sh" <<'EOS'
set -u
fail=0
. "$lib/wait_for.sh"
check() {
  local what=$1
  shift
  if wait_for 90 "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
logged() { grep -qE -- "$2" "$work/err$1.txt" 2>/dev/null; }
count() { grep -cE -- "$2" "$work/err$1.txt" 2>/dev/null; }
# A status line with the tempo within 2 BPM of 120 and some beats heard.
tempo_heard() {
  awk '/audio: system level [0-9.]+ tempo [0-9.]+ bpm beats [0-9]+/ {
         for (i = 1; i <= NF; ++i) if ($i == "tempo") t = $(i + 1); b = $NF
         if (t >= 118 && t <= 122 && b >= 8) found = 1 }
       END { exit !found }' "$work/err1.txt"
}
drawing() { # frames still come: the renderer's per-second line keeps appearing
  local before=$(grep -c "FPS" "$work/out1.txt" 2>/dev/null)
  sleep 2.5
  [ "$(grep -c "FPS" "$work/out1.txt" 2>/dev/null)" -gt "$before" ]
}

"$bin" --react system --verbose >"$work/out1.txt" 2>"$work/err1.txt" &
app=$!
check "first frame" logged 1 "First frame presented"
check "listening to the desktop's sound" logged 1 "audio: listening to system"
check "the status line reports 120 BPM" tempo_heard

# The server goes away: one line, and the window goes on; no second line while it stays away.
echo stop >"$work/stop-server"
check "the source's loss is one line" logged 1 "audio: system went away"
sleep 7
[ "$(count 1 "went away")" = 1 ] && echo "ok: no flood while away" || { echo "FAIL: lost lines: $(count 1 "went away")"; fail=1; }
check "the window keeps drawing" drawing
echo start >"$work/start-server"
check "the source reconnects" logged 1 "audio: system is back"
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null

# No server at all: one line, no reaction, the window runs.
PULSE_SERVER="unix:$work/nowhere" "$bin" --react system --verbose --frames 120 \
  >"$work/out2.txt" 2>"$work/err2.txt"
status=$?
[ "$status" = 0 ] && echo "ok: no server: the window ran to its end" || { echo "FAIL: no server: status $status"; fail=1; }
[ "$(count 2 "audio: system: cannot listen")" = 1 ] && echo "ok: no server: one line" ||
  { echo "FAIL: no server lines: $(count 2 "audio:")"; fail=1; }
echo "$fail" >"$work/status"
EOS

# The session asks for the server to stop and start again through files, since the server is this shell's.
(
  while [ ! -f "$work/status" ] && [ -d "$work" ]; do
    if [ -f "$work/stop-server" ]; then
      rm -f "$work/stop-server"
      kill "$(cat "$work/server.pid")" 2>/dev/null
    fi
    if [ -f "$work/start-server" ]; then rm -f "$work/start-server"; start_server >/dev/null; fi
    sleep 0.2
  done
) &
echo $! >"$work/control.pid"

env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
  SDL_AUDIODRIVER=dummy work="$work" bin="$bin" lib="$(cd "$(dirname "$0")" && pwd)" \
  timeout 400 xvfb-run -a -s "-screen 0 640x360x24 -noreset" bash "$work/session.sh"

status=$(cat "$work/status" 2>/dev/null || echo none)
if [ "$status" != 0 ]; then
  echo "FAIL: session status $status"
  for f in "$work"/err*.txt; do [ -f "$f" ] && { echo "---- $(basename "$f")"; grep -E "audio|warn|error" "$f" | tail -n 30; }; done
  exit 1
fi
exit 0
