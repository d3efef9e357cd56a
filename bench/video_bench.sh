#!/usr/bin/env bash
# Video benchmarks, side by side in one run: (1) `starloom render` of a 1280x720 clip writing nothing against
# writing an MP4; (2) the window under Xvfb at 1280x720 without and with a recording (--record), from the
# application's own frames-per-second line and the recorder's saved line (frames encoded and dropped).
# Usage: bench/video_bench.sh path/to/starloom [frames=300] [rounds=2] [window frames=150]
# (frames 0 skips the offline part, window frames 0 the window part)
set -u
bin=${1:?usage: video_bench.sh path/to/starloom [frames] [rounds]}
frames=${2:-300}
rounds=${3:-2}
windowFrames=${4:-150}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # command...: "wall cpu" in seconds (CPU = user + system of the process and its threads; on a
  # machine shared by many builds the CPU time is the steadier figure)
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/last-err.txt" ||
    { echo "failed: $*" >&2; tail -3 "$work/last-err.txt" >&2; }
  awk '{print $1, $2 + $3}' "$work/time.txt"
}
median() { # column
  awk -v c="$1" '{print $c}' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'
}

render=(render --size 1280x720 --frames "$frames" --seed 1 --autoplay)
if [ "$frames" -gt 0 ]; then
: >"$work/none"; : >"$work/mp4"
for r in $(seq "$rounds"); do
  seconds "$bin" "${render[@]}" >>"$work/none"
  seconds "$bin" "${render[@]}" --out "$work/clip.mp4" >>"$work/mp4"
done
for col in 1 2; do
  what=$([ $col = 1 ] && echo "wall" || echo "CPU")
  none=$(median $col <"$work/none"); mp4=$(median $col <"$work/mp4")
  echo "offline $what: $frames frames 1280x720: nothing written median ${none} s, MP4 median ${mp4} s," \
    "ratio $(echo "scale=3; $mp4 / $none" | bc) ($rounds rounds, alternating)"
done
fi

if [ "$windowFrames" -gt 0 ] && command -v xvfb-run >/dev/null; then
  mkdir -p "$work/home"
  cat >"$work/window.sh" <<EOS
for r in \$(seq $rounds); do
  "$bin" --verbose --frames $windowFrames 2>&1 >/dev/null | grep "frames per second" | sed 's/^/plain: /'
  "$bin" --verbose --frames $windowFrames --record 2>&1 >/dev/null | grep -E "frames per second|Video saved" |
    sed 's/^/recording: /'
done
EOS
  env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY HOME="$work/home" SDL_AUDIODRIVER=dummy \
    xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/window.sh"
fi
