# Sourced by the test and screenshot scripts: one Xvfb server for the whole run.
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":${n}" -noreset -screen 0 1280x1024x24 -nolisten tcp >/tmp/vorlune-xvfb-${n}.log 2>&1 &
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
  fi
}

# Everything a test or benchmark run needs before it builds: the packages,
# one Xvfb server (stopped when the calling script exits) and the SDL settings.
prepare_session() {
  bash scripts/install-deps.sh "$@"
  start_xvfb
  trap stop_xvfb EXIT
  export SDL_AUDIODRIVER=dummy
  export SDL12COMPAT_OPENGL_SCALING=0
}
