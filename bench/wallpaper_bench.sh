#!/usr/bin/env bash
# The wallpaper's cost: `starloom --wallpaper` at 1920x1080 under an Xvfb of its own with the default cap of
# 30 frames per second. Prints, per round, the CPU it takes (user + system of all its threads, in % of one
# core, from /proc/PID/stat over 10 s) while shown and while a window covers it fully, the frames per second
# it reached while shown, and the time from SIGTERM to the process being gone.
# Usage: bench/wallpaper_bench.sh path/to/starloom path/to/x11_host_window [rounds=3]
set -u
bin=${1:?usage: wallpaper_bench.sh path/to/starloom path/to/x11_host_window [rounds]}
host=${2:?usage: wallpaper_bench.sh path/to/starloom path/to/x11_host_window [rounds]}
rounds=${3:-3}
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")" SDL_AUDIODRIVER=dummy HOME="$work"
unset WAYLAND_DISPLAY XSCREENSAVER_WINDOW
hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
percent() { awk -v a="$1" -v b="$2" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / 10 * 100 }'; }
for round in $(seq 1 "$rounds"); do
  "$bin" --verbose --wallpaper >"$work/out" 2>"$work/err" &
  app=$!
  until grep -q "First frame presented" "$work/err"; do sleep 0.2; done
  sleep 5
  a=$(ticks "$app"); seen=$(grep -c "^FPS" "$work/out"); sleep 10; b=$(ticks "$app")
  shown=$(percent "$a" "$b")
  fps=$(grep "^FPS" "$work/out" | tail -n +$((seen + 1)) | awk '{ s += $3; n++ } END { printf "%.1f", s / n }')
  "$host" create 1920x1080+0+0 >/dev/null &
  cover=$!
  until grep -q "Drawing paused" "$work/err"; do sleep 0.1; done
  sleep 2
  a=$(ticks "$app"); sleep 10; b=$(ticks "$app")
  covered=$(percent "$a" "$b")
  kill "$cover"; wait "$cover"
  until grep -q "Drawing resumed" "$work/err"; do sleep 0.05; done
  sleep 2
  t0=$(date +%s%N); kill -TERM "$app"
  while kill -0 "$app" 2>/dev/null; do sleep 0.005; done
  t1=$(date +%s%N)
  wait "$app"
  echo "round $round: shown ${shown}% of a core at ${fps} fps; covered ${covered}% of a core;" \
    "SIGTERM to exit $(((t1 - t0) / 1000000)) ms"
done
