#!/usr/bin/env bash
# Runs a test on an X server of its own (Xvfb with GLX; Mesa's llvmpipe renders OpenGL), so
# that tests running at the same time, or a window another test left behind, never cover its
# windows or take its clicks and its focus. The server picks a free display itself.
set -u

fifo="$(mktemp -u "${TMPDIR:-/tmp}/klanquist-x.XXXXXX")"
mkfifo "$fifo" || exit 125
Xvfb -displayfd 3 -screen 0 1600x1200x24 +extension GLX -noreset -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!

display=""
exec 4<"$fifo"
read -r -t 60 display <&4
exec 4<&-
rm -f "$fifo"

if [[ -z "$display" ]]; then
    echo "with-own-x-server: Xvfb did not start" >&2
    kill "$server" 2>/dev/null
    exit 125
fi

export DISPLAY=":$display"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
