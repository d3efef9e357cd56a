#!/usr/bin/env bash
# The live wallpaper under a headless wlroots compositor: a surface on the background layer that covers the
# output with particles (auto play, no interface), lies below a window (where a black window opens, no
# particle shows), follows the output's new size and scale, and ends with status 0 on SIGTERM. A monitor the
# compositor does not have is reported in a warning and the compositor's choice is taken; a wallpaper started
# on a monitor of scale 2 gets a drawable of its pixels; when the compositor goes away, the wallpaper ends
# with one error line instead of waiting on.
usage="usage: wallpaper.sh path/to/starloom path/to/picture_stats path/to/solid_window"
bin=$(realpath "${1:?$usage}")
stats=$(realpath "${2:?$usage}")
solid=$(realpath "${3:?$usage}")
. "$(dirname "$0")/headless_sway.sh"

# ends STATUS: waits (up to a minute) for the application, which was asked to end; true when it ended
# with that status.
ends() {
  for _ in $(seq 1 600); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && return 1
  wait "$app_pid"
  local status=$?
  app_pid=
  [ "$status" = "$1" ]
}

# spread FILE: takes screenshots until the particles cover at least 12 of the 16 cells of the output (auto
# play's fingers start after a few seconds of the field at rest), up to 3 minutes; the last measurement is
# left in $measured.
spread() {
  for _ in $(seq 1 180); do
    grab "$1"
    measured=$("$stats" "$1")
    at_least "$(stat_of "$measured" cells)" 12 && return 0
    sleep 1
  done
  return 1
}

# retry CMD...: runs CMD once a second until it succeeds, up to 2 minutes.
retry() {
  for _ in $(seq 1 120); do
    "$@" && return 0
    sleep 1
  done
  return 1
}

# The black window's place (inside its 320 x 180 at the top left corner) and the output's right half.
window_area=(--region 8 8 304 164)
beside_window=(--region 320 0 320 360)
lit_under_window() {
  grab "$work/c.png"
  at_least "$(stat_of "$("$stats" "${window_area[@]}" "$work/c.png")" coverage)" 0.001
}
hidden_by_window() {
  grab "$work/d.png"
  [ "$(stat_of "$("$stats" "${window_area[@]}" "$work/d.png")" coverage)" = 0.0000 ] &&
    at_least "$(stat_of "$("$stats" "${beside_window[@]}" "$work/d.png")" coverage)" 0.001
}

sway_start 640x360
start_app wall "$bin" --verbose --wallpaper
if ! wait_for "$work/wall.err" "First frame presented" "$app_pid"; then
  echo "FAIL: no frame presented; the application said:"
  cat "$work/wall.err"
  exit 1
fi
check "the wallpaper has the output's size" grep -qF "wallpaper 640x360" "$work/wall.err"
check "auto play is on" grep -qF "Auto play: ON" "$work/wall.err"
check "auto play spreads particles over the output (lit cells of 16)" spread "$work/a.png"
echo "$measured" | tr '\n' ' '
echo
check "particles are lit" at_least "$(stat_of "$measured" coverage)" 0.01

wallpaper=$app_pid
check "particles are lit where the window will open" retry lit_under_window
start_app solid env SDL_VIDEODRIVER=wayland "$solid"
check "the black window opened" wait_for "$work/solid.out" shown "$app_pid"
check "the window hides the wallpaper where it lies, the wallpaper shows beside it" retry hidden_by_window
kill "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=$wallpaper

swaymsg -q output HEADLESS-1 mode 800x600
check "the wallpaper follows the output's new size" wait_for "$work/wall.out" "drawableSizeWillChange800 & 600" "$app_pid"
check "particles spread over the resized output" spread "$work/b.png"
check "the screenshot has the new size" [ "$(stat_of "$measured" size)" = 800x600 ]
# At scale 2 the monitor shows 400 x 300 points; the wallpaper keeps drawing every pixel.
swaymsg -q output HEADLESS-1 scale 2
check "the wallpaper follows the monitor's new scale" \
  wait_for "$work/wall.err" "Wallpaper: 400x300 points at scale 2" "$app_pid"

kill -TERM "$app_pid"
check "SIGTERM ends the wallpaper with status 0" ends 0
check "a clean run logs no error" bash -c "! grep -qiE 'error|fail' '$work/wall.err'"

start_app elsewhere "$bin" --verbose --wallpaper --monitor 3 --frames 3
check "a missing monitor is named" wait_for "$work/elsewhere.err" "there is no monitor 3 (1 found)" "$app_pid"
check "the compositor's choice is drawn" ends 0

start_app gone "$bin" --verbose --wallpaper
check "a wallpaper started at scale 2 gets every pixel" wait_for "$work/gone.err" "wallpaper 800x600" "$app_pid"
wait_for "$work/gone.err" "First frame presented" "$app_pid"
swaymsg -q exit 2>/dev/null # its answer is lost with the compositor
check "the compositor going away ends the wallpaper with status 1" ends 1
check "in one error line" [ "$(grep -c "Error: the Wayland connection failed" "$work/gone.err")" = 1 ]
[ $fail -ne 0 ] && tail -n 30 "$work"/*.err
exit $fail
