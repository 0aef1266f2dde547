#!/usr/bin/env bash
# Starts the application. Without a display (a fresh server or container) it
# starts a private X server first so that the windows have somewhere to go.
set -euo pipefail
app="$1"; shift || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display found; starting the application under a private X server (xvfb-run)"
    exec xvfb-run -a -s "-screen 0 1440x900x24" "$app" "$@"
fi
exec "$app" "$@"
