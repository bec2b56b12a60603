#!/bin/sh
# wine.sh PREFIX WINE PROGRAM [ARGS...]: runs a Windows program under wine in the private prefix,
# quietly and without a display.
prefix="$1"
wine="$2"
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec "$wine" "$@"
