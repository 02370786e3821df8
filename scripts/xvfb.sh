# Sourced by the test and benchmark scripts: one Xvfb server per test run.
# start_xvfb [WxHxD] starts it (default 1280x1024x24) and sets DISPLAY.
start_xvfb() {
  local screen=${1:-1280x1024x24}
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":${n}" -noreset -screen 0 "$screen" -nolisten tcp >/tmp/vorlune-xvfb-${n}.log 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":${n}"
      local i
      for i in $(seq 1 100); do
        if xdpyinfo >/dev/null 2>&1; then
          return 0
        fi
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then
          break
        fi
        sleep 0.1
      done
      kill "$XVFB_PID" 2>/dev/null || true
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# Everything a test or benchmark run needs before it builds: the packages
# (arguments go to install-deps.sh), the SDL settings, and the stop of any
# Xvfb server started when the calling script exits.
prepare_session() {
  bash scripts/install-deps.sh "$@"
  trap stop_xvfb EXIT
  export SDL_AUDIODRIVER=dummy
  export SDL12COMPAT_OPENGL_SCALING=0
}
