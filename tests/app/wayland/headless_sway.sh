# Sourced by the Wayland tests: a headless wlroots compositor (sway) of the test's own, started as an
# unprivileged user when the test runs as root (sway refuses root), with its own runtime directory, so that
# tests running at the same time never share a socket. Gives:
#   sway_start WxH            starts sway with one headless output of that size; exports WAYLAND_DISPLAY,
#                             XDG_RUNTIME_DIR and SWAYSOCK for the clients the test starts. A window titled
#                             "solid" floats at the top left corner.
#   start_app NAME CMD...     runs CMD in the background with an empty HOME; NAME.out / NAME.err in $work,
#                             its pid in $app_pid
#   wait_for FILE TEXT [PID]  waits (up to 5 minutes) until FILE holds TEXT; fails early when PID ends
#   grab FILE                 a screenshot of the whole output (grim)
#   stat_of STATS KEY         one value of picture_stats' output
#   check WHAT CONDITION...   "ok: WHAT" when the condition holds, else "FAIL: WHAT" and fail=1
# Everything, the compositor included, is stopped and removed when the test exits. Exit 77 (skipped) when
# sway or grim is missing, or setpriv when the test runs as root.
set -u
tools=(sway swaymsg grim)
[ "$(id -u)" -eq 0 ] && tools+=(setpriv)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

# Under /tmp, not $TMPDIR: every folder above the runtime directory must be open to the compositor's user.
work=$(mktemp -d /tmp/starloom-wayland.XXXXXX)
chmod 755 "$work" # the compositor's user reads its configuration here
sway_pid=
app_pid=
app_pids=()
fail=0

cleanup() {
  for pid in "${app_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null
  wait 2>/dev/null
  [ -n "${KEEP_WORK:-}" ] && cp "$work"/*.png "$KEEP_WORK"/ 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

sway_start() {
  local size=$1
  mkdir -p "$work/run" "$work/sway-home"
  chmod 700 "$work/run"
  cat >"$work/sway.conf" <<EOS
output HEADLESS-1 mode $size position 0 0
xwayland disable
default_border none
for_window [title="^solid\$"] floating enable, move position 0 0
EOS
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$work/run" "$work/sway-home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  env -i PATH="$PATH" HOME="$work/sway-home" XDG_RUNTIME_DIR="$work/run" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$work/sway.conf" \
    >"$work/sway.log" 2>&1 &
  sway_pid=$!
  local socket= ipc=
  for _ in $(seq 1 600); do
    socket=$(find "$work/run" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' 2>/dev/null | head -n 1)
    ipc=$(find "$work/run" -maxdepth 1 -name 'sway-ipc.*.sock' -type s 2>/dev/null | head -n 1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$socket" ] || [ -z "$ipc" ]; then
    echo "FAIL: the headless compositor did not start; its log:"
    cat "$work/sway.log"
    exit 1
  fi
  export XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc"
  # The output is configured once sway answers on its socket.
  for _ in $(seq 1 300); do
    swaymsg -t get_outputs 2>/dev/null | grep -q "\"width\": ${size%x*}," && return 0
    sleep 0.1
  done
  echo "FAIL: the headless output never became $size"
  exit 1
}

start_app() {
  local name=$1
  shift
  mkdir -p "$work/$name-home"
  env -u XDG_CONFIG_HOME -u DISPLAY HOME="$work/$name-home" SDL_AUDIODRIVER=dummy "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
  app_pids+=("$app_pid")
}

wait_for() {
  local file=$1 text=$2 pid=${3:-}
  for _ in $(seq 1 3000); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && { grep -qF -- "$text" "$file"; return; }
    sleep 0.1
  done
  return 1
}

grab() { grim "$1"; }

stat_of() { awk -v key="$2" '$1 == key { print $2 }' <<<"$1"; }

check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}

# at_least VALUE LIMIT: true when VALUE >= LIMIT (decimal fractions).
at_least() { awk -v v="${1:-0}" -v l="$2" 'BEGIN { exit !(v + 0 >= l + 0) }'; }
