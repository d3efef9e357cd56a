#!/usr/bin/env bash
# A display that does not answer (an X display number no server holds, a Wayland socket that does not exist):
# the application says so in one line and falls back to the demo clip, instead of opening an unseen window
# on one of SDL's drivers that show nothing; that line is the first one said. The clip itself is not waited
# for.
set -u
bin=$(realpath "${1:?usage: window_display_unreachable.sh path/to/starloom}")
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

d=900
while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done

fail=0
run() { # description, then the environment settings of the case
  local what=$1 expect=$2
  shift 2
  : >"$work/err.txt"
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$work" XDG_RUNTIME_DIR="$work" \
    SDL_AUDIODRIVER=dummy "$@" "$bin" >"$work/out.txt" 2>"$work/err.txt") &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q "cannot open a window\|OpenGL renderer" "$work/err.txt" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  # Our line comes first: nothing from the libraries SDL tried on its way (a Wayland client library's
  # complaint about XDG_RUNTIME_DIR) before it.
  if head -n 1 "$work/err.txt" |
    grep -qF "cannot open a window (cannot open a display: $expect did not answer); rendering a" &&
    ! grep -q "window [0-9]*x[0-9]*" "$work/err.txt"; then
    echo "ok: $what"
  else
    echo "FAIL: $what; the application said:"
    cat "$work/err.txt"
    fail=1
  fi
}
run "X display without a server" "DISPLAY=:$d" DISPLAY=":$d"
run "X display without a server, no XDG_RUNTIME_DIR" "DISPLAY=:$d" DISPLAY=":$d" XDG_RUNTIME_DIR=
run "Wayland display without a compositor" "WAYLAND_DISPLAY=starloom-none" WAYLAND_DISPLAY=starloom-none
exit $fail
