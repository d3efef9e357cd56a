#!/usr/bin/env bash
# The first minutes in the real window under Xvfb, driven by xdotool (synthetic XTest input, as a remote
# desktop sends it), with --verbose so that every toast is also a log line:
#   - a start in a stored mode (NebuloHD) names it in a toast once the click releases the opening text;
#   - F12 says in a toast where the screenshot went (and the file is there);
#   - F9 into a videos folder that cannot be created (a path under a regular file: it fails as root too)
#     says in a toast that the recording failed, and the application goes on;
#   - the panel's first slider (particle count) follows a drag from its right end to its left end;
#   - Escape with the panel open closes it (the panel's values are stored) and does not quit; the next
#     Escape quits with status 0.
# Every step waits on a condition (window mapped, log line, file), never on a fixed time. Exit 77 (skipped)
# when Xvfb or xdotool is missing.
set -u
bin=${1:?usage: window_first_hour.sh path/to/starloom}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config/starloom" "$work/pictures"
echo '{"playModeKey": 6}' >"$work/config/starloom/preferences.json"
: >"$work/blocker" # a regular file: nothing can be created under it
cat >"$work/config/user-dirs.dirs" <<EOF
XDG_PICTURES_DIR="$work/pictures"
XDG_VIDEOS_DIR="$work/blocker/Videos"
EOF

cat >"$work/session.sh" <<'EOS'
set -u
fail=0
. "$lib/wait_for.sh"
log() { cat "$work/out.txt" "$work/err.txt" 2>/dev/null; }
logged() { log | grep -qE -- "$1"; }
exited() { ! kill -0 "$app" 2>/dev/null; }
alive() { kill -0 "$app" 2>/dev/null; }
check() { # description, command...
  local what=$1
  shift
  if wait_for 60 "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
screenshot_saved() { ls "$work/pictures/Starloom/"*.png >/dev/null 2>&1; }
# The interface reads the pointer once a frame: before a release, a few frames must have seen the pointer
# where it now is. The field's per-second "FPS ::" line tells that frames went on.
seconds_of_frames() { log | grep -c "FPS ::"; }
frames_went_on() { [ "$(seconds_of_frames)" -ge "$1" ]; }
# The slider: pressed near its right end, dragged in steps to near its left end, held there for a few
# frames, released. The panel takes no input while it fades in, so a drag that came too early is made again.
drag_slider() {
  local x0 x1 y
  read -r x0 x1 y < <(log | sed -nE 's/.*its first slider runs from x ([0-9-]+) to ([0-9-]+) at y ([0-9-]+).*/\1 \2 \3/p' | tail -n 1)
  [ -n "${y:-}" ] || return 1
  local from=$((x0 + (x1 - x0) * 9 / 10)) to=$((x0 + (x1 - x0) / 10)) x
  xdotool mousemove --window "$wid" "$from" "$y" mousedown 1
  for x in $(seq "$from" -40 "$to") "$to"; do xdotool mousemove --window "$wid" "$x" "$y"; done
  wait_for 30 frames_went_on $(($(seconds_of_frames) + 2))
  xdotool mouseup 1
  wait_for 3 slider_moved
}
slider_moved() { # the value at release, logged as "Particle Number: N", went well below the 40000 it had
  log | sed -nE 's/.*Particle Number: ([0-9]+).*/\1/p' | awk '$1 < 20000 { found = 1 } END { exit !found }'
}
stored_low_count() {
  sed -nE 's/.*"particleNumberKey": *([0-9]+).*/\1/p' "$work/config/starloom/preferences.json" 2>/dev/null |
    awk '$1 < 20000 { found = 1 } END { exit !found }'
}

"$bin" --verbose >"$work/out.txt" 2>"$work/err.txt" &
app=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Starloom$' | head -n 1)
if [ -z "$wid" ]; then
  echo "FAIL: no window"
  echo 1 >"$work/status"
  exit 0
fi
check "first frame" logged "First frame presented"
xdotool mousemove --window "$wid" 640 360 click 1
check "the stored mode is named at the start" logged "Toast: NebuloHD$"

xdotool key F12
check "the screenshot file" screenshot_saved
check "a toast says where the screenshot went" logged "Toast: Screenshot saved to $work/pictures/Starloom/.*\\.png"

xdotool key F9
check "a toast says the recording failed" logged "Toast: .*(ecord|ideo).*"
alive && echo "ok: still running after the failed recording" || { echo "FAIL: exited after F9"; fail=1; }

# The settings button: 70 points square, 10 from the lower right corner (the display runs at 96 dpi).
scale=$(log | sed -nE 's/.*Interface scale ([0-9.]+).*/\1/p' | head -n 1)
read -r bx by < <(awk -v s="${scale:-1}" 'BEGIN { printf "%d %d\n", 1280 - 45 * s, 720 - 45 * s }')
xdotool mousemove --window "$wid" "$bx" "$by" click 1
check "the panel opened" logged "Settings panel open"
check "the first slider follows an xdotool drag" drag_slider

xdotool mousemove --window "$wid" 640 360 key Escape
check "Escape closed the panel and stored its values" stored_low_count
alive && echo "ok: Escape with the panel open did not quit" || { echo "FAIL: Escape quit with the panel open"; fail=1; }
xdotool key Escape
check "the next Escape quits" exited
wait "$app"
status=$?
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; fail=1; }
kill "$app" 2>/dev/null
echo "$fail" >"$work/status"
EOS

env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
  SDL_AUDIODRIVER=dummy work="$work" bin="$bin" lib="$(cd "$(dirname "$0")" && pwd)" \
  timeout 300 xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$work/session.sh"

status=$(cat "$work/status" 2>/dev/null || echo none)
if [ "$status" != 0 ]; then
  echo "FAIL: session status $status"
  for f in "$work"/err.txt "$work"/out.txt; do
    [ -f "$f" ] && { echo "---- $(basename "$f")"; grep -v "transformed_particles" "$f" | tail -n 40; }
  done
  echo "---- preferences"; cat "$work/config/starloom/preferences.json" 2>/dev/null
  exit 1
fi
exit 0
