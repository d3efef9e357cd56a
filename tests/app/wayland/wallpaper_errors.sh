#!/usr/bin/env bash
# The wallpaper's start-up failures, each in one line on standard error with nothing on standard output, no
# window, no demo clip and no file written:
#   a Wayland socket that does not exist                    status 1, the display named
#   a compositor without the layer shell (bare_compositor)  status 2, the missing protocol named
set -u
bin=$(realpath "${1:?usage: wallpaper_errors.sh path/to/starloom path/to/bare_compositor}")
bare=$(realpath "${2:?usage: wallpaper_errors.sh path/to/starloom path/to/bare_compositor}")
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run" "$work/app"

fail=0
run() { # description, expected status, expected line, WAYLAND_DISPLAY
  local what=$1 expect=$2 line=$3
  rm -rf "$work/app" && mkdir "$work/app"
  (cd "$work/app" && exec env -u DISPLAY -u SDL_VIDEODRIVER HOME="$work/app" XDG_RUNTIME_DIR="$work/run" \
    WAYLAND_DISPLAY="$4" timeout 120 "$bin" --wallpaper >"$work/out.txt" 2>"$work/err.txt")
  local status=$?
  if [ "$status" = "$expect" ] && [ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -qxF "$line" "$work/err.txt" &&
    [ ! -s "$work/out.txt" ] && [ -z "$(ls -A "$work/app")" ]; then
    echo "ok: $what"
  else
    echo "FAIL: $what: status $status (expected $expect); standard error:"
    cat "$work/err.txt"
    echo "standard output:"
    cat "$work/out.txt"
    ls -A "$work/app"
    fail=1
  fi
}

run "no compositor" 1 "starloom: cannot connect to the Wayland display starloom-none: No such file or directory" \
  starloom-none

XDG_RUNTIME_DIR="$work/run" "$bare" >"$work/socket.txt" &
server=$!
for _ in $(seq 1 300); do [ -s "$work/socket.txt" ] && break; sleep 0.1; done
[ -s "$work/socket.txt" ] || { echo "FAIL: the bare compositor did not start"; exit 1; }
run "a compositor without the layer shell" 2 \
  "starloom: the Wayland compositor has no layer shell (zwlr_layer_shell_v1), which the wallpaper needs" \
  "$(head -n 1 "$work/socket.txt")"
exit $fail
