#!/usr/bin/env bash
# The application window under a headless wlroots compositor with SDL's Wayland driver: it appears, and its
# particles move (two screenshots a second apart differ, and both show lit particles).
bin=$(realpath "${1:?usage: window.sh path/to/starloom path/to/picture_stats}")
stats=$(realpath "${2:?usage: window.sh path/to/starloom path/to/picture_stats}")
. "$(dirname "$0")/headless_sway.sh"

sway_start 1280x720
start_app window env SDL_VIDEODRIVER=wayland "$bin" --verbose
if ! wait_for "$work/window.err" "First frame presented" "$app_pid"; then
  echo "FAIL: no frame presented; the application said:"
  cat "$work/window.err"
  exit 1
fi
check "the window opened on Wayland" grep -qF "window 1280x720" "$work/window.err"
sleep 2
grab "$work/a.png"
sleep 1
grab "$work/b.png"
measured=$("$stats" "$work/a.png" "$work/b.png")
echo "$measured" | tr '\n' ' '
echo
check "the screenshot is the output's size" [ "$(stat_of "$measured" size)" = 1280x720 ]
check "particles are lit" at_least "$(stat_of "$measured" coverage)" 0.002
check "particles moved between the screenshots" at_least "$(stat_of "$measured" changed)" 0.0005
check "the window is still running" kill -0 "$app_pid"
[ $fail -ne 0 ] && tail -n 30 "$work/window.err"
exit $fail
