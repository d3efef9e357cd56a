#!/usr/bin/env bash
# The mode key in the real window under Xvfb, over two starts with one temporary config folder. First start:
# a click releases the opening text, key M steps from the 3D field to the next mode of the picker
# (NebuloHD, play mode 6), and the preferences file holds "playModeKey": 6 at once. Second start: after the
# click the field enters the stored mode 6 (its "color changed 6" line; nothing else outside the process
# shows which mode the field is in), and M steps on from there to Wave (0), so the picker started from the
# stored mode too. Every step waits on a condition (window mapped, first frame, log line, file content), not
# on a fixed time. Exit 77 (skipped) when Xvfb or xdotool is missing.
set -u
bin=${1:?usage: window_mode_key.sh path/to/starloom}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config"

# The session runs inside the X server; it reports its checks on stdout and its result in $work/status.
cat >"$work/session.sh" <<'EOS'
set -u
fail=0
. "$lib/wait_for.sh"
logged() { cat "$work/out$1.txt" "$work/err$1.txt" 2>/dev/null | grep -qF -- "$2"; }
stored_mode() { grep -qE "\"playModeKey\": *$1( |,|\$)" "$work/config/starloom/preferences.json" 2>/dev/null; }
exited() { ! kill -0 "$app" 2>/dev/null; }
check() { # description, command...
  local what=$1
  shift
  if wait_for 60 "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}

# Starts the application (run number $1), waits for its first frame and releases the opening text.
start() {
  "$bin" --verbose >"$work/out$1.txt" 2>"$work/err$1.txt" &
  app=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Starloom$' | head -n 1)
  [ -n "$wid" ] || { echo "FAIL: run $1: no window"; fail=1; return 1; }
  check "run $1: first frame" logged "$1" "First frame presented" || return 1
  xdotool mousemove --window "$wid" 640 360 click 1
  check "run $1: the click released the opening text" logged "$1" "Nebulo color set after font rendering done!"
}

# Presses M, waits for the stored mode $2, and quits with Escape.
step_and_quit() {
  xdotool mousemove --window "$wid" 640 360 key m
  check "run $1: key M stored playModeKey $2" stored_mode "$2"
  xdotool key Escape
  check "run $1: Escape ended the application" exited
  wait "$app"
  local status=$?
  [ "$status" = 0 ] || { echo "FAIL: run $1 exit status $status"; fail=1; }
}

if start 1; then
  step_and_quit 1 6
fi
if [ "$fail" = 0 ] && start 2; then
  check "run 2: the stored mode was entered" logged 2 "color changed 6"
  step_and_quit 2 0
fi
kill "$app" 2>/dev/null
echo "$fail" >"$work/status"
EOS

env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
  SDL_AUDIODRIVER=dummy work="$work" bin="$bin" lib="$(cd "$(dirname "$0")" && pwd)" \
  timeout 300 xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$work/session.sh"

status=$(cat "$work/status" 2>/dev/null || echo none)
if [ "$status" != 0 ]; then
  echo "FAIL: session status $status"
  for f in "$work"/err*.txt "$work"/out*.txt; do
    [ -f "$f" ] && { echo "---- $(basename "$f")"; tail -n 25 "$f"; }
  done
  echo "---- preferences"; cat "$work/config/starloom/preferences.json" 2>/dev/null
  exit 1
fi
exit 0
