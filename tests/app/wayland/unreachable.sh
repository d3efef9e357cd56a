#!/usr/bin/env bash
# The wallpaper without a compositor to talk to (a Wayland socket that does not exist): one line on standard
# error naming the display, nothing on standard output, and a non-zero status; no window and no demo clip.
set -u
bin=$(realpath "${1:?usage: unreachable.sh path/to/starloom}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
(cd "$work" && exec env -u DISPLAY -u SDL_VIDEODRIVER HOME="$work" XDG_RUNTIME_DIR="$work" \
  WAYLAND_DISPLAY=starloom-none timeout 120 "$bin" --wallpaper >"$work/out.txt" 2>"$work/err.txt")
status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then echo "ok: status $status"; else
  echo "FAIL: status $status"; fail=1; fi
if [ "$(wc -l <"$work/err.txt")" -eq 1 ] &&
  grep -qF "starloom: cannot connect to the Wayland display starloom-none" "$work/err.txt"; then
  echo "ok: one line names the display"
else
  echo "FAIL: standard error:"; cat "$work/err.txt"; fail=1
fi
if [ -s "$work/out.txt" ]; then echo "FAIL: standard output:"; cat "$work/out.txt"; fail=1; else
  echo "ok: nothing on standard output"; fi
if [ -n "$(ls "$work" | grep -v -e '^out.txt$' -e '^err.txt$')" ]; then
  echo "FAIL: files left behind:"; ls -la "$work"; fail=1; else echo "ok: no file written"; fi
exit $fail
