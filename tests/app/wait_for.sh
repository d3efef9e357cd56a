# Sourced by the window tests. wait_for SECONDS COMMAND...: polls COMMAND every 0.2 s until it succeeds
# (status 0) or the time is up (status 1).
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}
