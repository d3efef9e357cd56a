#!/usr/bin/env bash
# The desktop roles under an Xvfb of the test's own, with windows made by the test's own X client
# (x11_host_window), as a screensaver daemon makes them:
#   - $XSCREENSAVER_WINDOW: the saver draws into the host window (pixels read back are not black), without the
#     opening text and with auto play, follows the host's size, draws nothing while the host is fully covered
#     and starts again when it shows, and SIGTERM ends it with status 0, leaving no file behind;
#   - --window-id (decimal) with --max-fps 5: drawn into, and no second of the log counts more frames than
#     the cap lets through;
#   - --root draws on the root window, with settings as the saver description passes them; a host window destroyed under the saver ends it in order;
#   - --wallpaper: the window's type, state, workspace, size and its place below a window that was there first;
#   - a window id or monitor that does not exist: one line, status 2.
# Every step waits on a condition (a log line, pixels, a property), up to a minute, never on a fixed time.
# Exit 77 (skipped) when Xvfb, xprop, xwininfo or xdotool is missing.
set -u
bin=$(realpath "${1:?usage: desktop_x11.sh path/to/starloom path/to/x11_host_window}")
host=$(realpath "${2:?usage: desktop_x11.sh path/to/starloom path/to/x11_host_window}")
for tool in Xvfb xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d)
pids=()
xvfb=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to fd 3; -noreset keeps the server up when its last
# client leaves (each start of the saver is a client that comes and goes).
Xvfb -displayfd 3 -screen 0 1280x720x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY XSCREENSAVER_WINDOW SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
export XDG_RUNTIME_DIR="$work/run" XDG_PICTURES_DIR="$work/home/pictures" XDG_VIDEOS_DIR="$work/home/videos"
mkdir -p "$work/home" "$work/run" "$work/cwd" && chmod 700 "$work/run"

fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }
. "$(dirname "$0")/wait_for.sh"
check() { # description, command...
  local what=$1
  shift
  if wait_for 60 "$@"; then ok "$what"; else bad "$what"; fi
}
logged() { grep -qF -- "$2" "$work/$1.out" "$work/$1.err" 2>/dev/null; }
# lit WINDOW: more than 1 % of the window's pixels are not black.
lit() { "$host" lit "$1" | awk '{ exit !($1 > 0.01) }'; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# new_host GEOMETRY: maps a window and sets $hid (its id) and $hpid.
new_host() {
  rm -f "$work/host.id"
  "$host" create "$1" >"$work/host.id" &
  hpid=$!
  pids+=("$hpid")
  wait_for 20 grep -qs "^0x[0-9a-f]*$" "$work/host.id"
  hid=$(cat "$work/host.id")
}

# saver NAME ARGS...: starts the application from an empty folder with --verbose; sets $app.
saver() {
  local name=$1
  shift
  (cd "$work/cwd" && exec "$bin" --verbose "$@" >"$work/$name.out" 2>"$work/$name.err") &
  app=$!
  pids+=("$app")
}

# stop NAME: SIGTERM; the process must be gone within 3 s with status 0.
stop() {
  kill -TERM "$app"
  local deadline=$((SECONDS + 3))
  while ! gone "$app" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  if gone "$app"; then ok "$1: SIGTERM ended it"; else bad "$1: still running 3 s after SIGTERM"; fi
  wait "$app"
  local status=$?
  [ "$status" = 0 ] && ok "$1: exit status 0" || bad "$1: exit status $status"
}

# ---- $XSCREENSAVER_WINDOW: drawn into, no opening text, auto play, follows the size, pauses while covered
new_host 640x480+40+40
XSCREENSAVER_WINDOW=$hid saver env
check "env: the host window is drawn into" lit "$hid"
logged env "setModeState 3" && ! logged env "setModeState 1" && ok "env: no opening text" ||
  bad "env: the opening text was shown"
logged env "Auto play: ON" && ok "env: auto play on" || bad "env: auto play off"
logged env "window 640x480" && ok "env: drawn at the host's size" || bad "env: not at the host's size"
"$host" resize "$hid" 800x500
check "env: follows the host's new size" logged env "drawableSizeWillChange800 & 500"
cover_pid=
"$host" create 1000x700+0+0 >/dev/null &
cover_pid=$!
pids+=("$cover_pid")
check "env: drawing paused while the host is covered" logged env "Drawing paused after frame"
kill "$cover_pid"
check "env: drawing resumed when it shows again" logged env "Drawing resumed after frame"
paused=$(grep -o "Drawing paused after frame [0-9]*" "$work/env.err" | head -n 1 | grep -o "[0-9]*$")
resumed=$(grep -o "Drawing resumed after frame [0-9]*" "$work/env.err" | head -n 1 | grep -o "[0-9]*$")
[ -n "$paused" ] && [ "$paused" = "$resumed" ] && ok "env: no frame drawn while covered" ||
  bad "env: frames drawn while covered (paused after ${paused:-?}, resumed after ${resumed:-?})"
check "env: drawn again after the cover went" lit "$hid"
stop env
left=$(find "$work/home" "$work/cwd" -type f | head -n 5)
[ -z "$left" ] && ok "env: no file left behind" || bad "env: files left behind: $left"
kill "$hpid"

# ---- --window-id in decimal, --max-fps 5
new_host 320x240+10+10
saver cap --window-id "$(printf %d "$hid")" --max-fps 5
check "window-id: the host window is drawn into" lit "$hid"
count_seconds() { [ "$(grep -c "^FPS :: " "$work/cap.out")" -ge 4 ]; }
check "window-id: four seconds of frames counted" count_seconds
stop window-id
# The pacer lets a frame start only on its ticks, 0.2 s apart. A second of the log ends at the first frame
# after it, so it spans up to 1.2 s: at most 7 ticks. The whole run (over 4 s) has at most one tick more than
# 5 per second: under 5.25 frames per second.
most=$(grep "^FPS :: " "$work/cap.out" | awk '{ if ($3 > m) m = $3 } END { print m + 0 }')
rate=$(grep -o "[0-9.]* frames per second" "$work/cap.err" | awk '{ print $1 }')
[ "$most" -le 7 ] && ok "max-fps: at most $most frames in a second" || bad "max-fps: $most frames in a second"
awk -v r="${rate:-99}" 'BEGIN { exit !(r <= 5.25) }' && ok "max-fps: $rate frames per second" ||
  bad "max-fps: ${rate:-no} frames per second"

# ---- the host destroys its window under the saver
saver destroyed --window-id "$hid"
check "destroyed: drawing" logged destroyed "First frame presented"
"$host" destroy "$hid"
check "destroyed: the saver ended" gone "$app"
wait "$app"
status=$?
[ "$status" = 0 ] && ok "destroyed: exit status 0" || { bad "destroyed: exit status $status"; tail -n 5 "$work/destroyed.err"; }

# ---- --root
# With settings as the saver description passes them.
saver root --root --play-mode 6 --color-mode 2 --particles 5000 --max-fps 30
check "root: the root window is drawn on" lit root
logged root "color changed 6" && ok "root: in the mode asked for" || bad "root: not in play mode 6"
stop root

# ---- --wallpaper: type, state, workspace, size, below a window that was there first
new_host 300x200+50+50
saver wallpaper --wallpaper
wallpaper_window() { xwininfo -root -children | grep -q '"Starloom"'; }
check "wallpaper: its window is mapped" wallpaper_window
wid=$(xwininfo -root -children | grep '"Starloom"' | awk '{ print $1 }')
props=$(xprop -id "$wid" _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_DESKTOP)
has() { grep -qF -- "$1" <<<"$props"; }
has "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DESKTOP" && ok "wallpaper: desktop type" ||
  bad "wallpaper: type: $props"
has "_NET_WM_STATE_BELOW" && has "_NET_WM_STATE_STICKY" && ok "wallpaper: below, sticky" ||
  bad "wallpaper: state: $props"
has "_NET_WM_DESKTOP(CARDINAL) = 4294967295" && ok "wallpaper: on every workspace" ||
  bad "wallpaper: workspace: $props"
geometry=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')
[ "$geometry" = "1280x720+0+0" ] && ok "wallpaper: covers the monitor" || bad "wallpaper: geometry $geometry"
# xwininfo lists the root's children from the top of the stack down: the wallpaper comes last.
bottom=$(xwininfo -root -children | awk '/^ +0x/ { last = $1 } END { print last }')
[ "$bottom" = "$wid" ] && ok "wallpaper: below the window that was there first" ||
  bad "wallpaper: not at the bottom of the stack: $(xwininfo -root -children | grep '^ *0x')"
# Part of the wallpaper lies under the window that was there first, and reading it back reads that window's
# pixels: wait for the wallpaper's own first frame before looking at its picture or its log.
check "wallpaper: first frame" logged wallpaper "First frame presented"
check "wallpaper: drawn" lit "$wid"
! logged wallpaper "setModeState 1" && logged wallpaper "Auto play: ON" && ok "wallpaper: no text, auto play" ||
  bad "wallpaper: opening text or no auto play"
stop wallpaper
kill "$hpid"

# ---- what does not exist: one line, status 2
refused() { # description, expected line, arguments...
  local what=$1 line=$2
  shift 2
  (cd "$work/cwd" && exec "$bin" "$@" >"$work/refused.out" 2>"$work/refused.err")
  local status=$?
  if [ "$status" = 2 ] && [ "$(cat "$work/refused.err")" = "$line" ]; then ok "$what"; else
    bad "$what: status $status, said: $(cat "$work/refused.err")"
  fi
}
refused "no such window" "starloom: no window 0x7777777 on this X display" --window-id 0x7777777
XSCREENSAVER_WINDOW=0xZZ refused "not a window id" "starloom: XSCREENSAVER_WINDOW=0xZZ is not a window id"
refused "no such monitor" "starloom: --monitor 3: this display has 1 monitor, numbered from 0" --wallpaper --monitor 3

if [ "$fail" != 0 ]; then
  for f in "$work"/*.err; do echo "---- $(basename "$f")"; tail -n 15 "$f"; done
fi
exit $fail
