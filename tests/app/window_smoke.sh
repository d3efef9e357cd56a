#!/usr/bin/env bash
# Smoke test of the real window under Xvfb: starts `starloom --verbose --frames 120` with an empty HOME, clicks into
# the window with xdotool once it is mapped, and checks the lifecycle lines, that the click ended the opening
# text, and that the preferences file was written. Exit 77 (skipped) when Xvfb or xdotool is missing.
set -u
bin=${1:?usage: window_smoke.sh path/to/starloom}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

cat >"$work/session.sh" <<EOS
"$bin" --verbose --frames 120 >"$work/out.txt" 2>"$work/err.txt" &
app=\$!
# Wait for the window, then click in its middle (a left click is one finger).
wid=\$(timeout 60 xdotool search --sync --onlyvisible --name '^Starloom\$' | head -n 1)
if [ -n "\$wid" ]; then
  sleep 1
  xdotool mousemove --window "\$wid" 640 360 click 1
fi
wait \$app
echo \$? >"$work/status"
EOS

env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY HOME="$work/home" SDL_AUDIODRIVER=dummy \
  timeout 600 xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$work/session.sh"

fail=0
check() { # description, file, fixed string
  if grep -qF -- "$3" "$2"; then echo "ok: $1"; else echo "FAIL: $1 (no \"$3\")"; fail=1; fi
}
status=$(cat "$work/status" 2>/dev/null || echo none)
if [ "$status" = 0 ]; then echo "ok: exit status 0"; else echo "FAIL: exit status $status"; fail=1; fi
check "connected" "$work/err.txt" "[kest] connected"
check "became active" "$work/err.txt" "[kest] sceneDidBecomeActive"
check "disconnected" "$work/err.txt" "[kest] disconnected"
check "OpenGL interface line" "$work/err.txt" "Interface (OpenGL)"
check "first visit" "$work/err.txt" "Visit Number 0"
check "the click ended the text state" "$work/out.txt" "Nebulo color set after font rendering done!"
check "--verbose names the vector path" "$work/out.txt" "engine: vector path "
if [ -s "$work/home/.config/starloom/preferences.json" ]; then echo "ok: preferences file written"
else echo "FAIL: no preferences file"; fail=1; fi
if [ $fail -ne 0 ]; then
  echo "---- stderr"; tail -n 40 "$work/err.txt"; echo "---- stdout"; tail -n 20 "$work/out.txt"
fi
grep -E "First frame presented|frames per second" "$work/err.txt"
exit $fail
