#!/bin/sh
# make_prefix.sh WINE PREFIX: makes the Wine prefix every Windows test of
# this run shares, fresh, without the Mono and Gecko installers that would
# want the network.
set -eu
wine=$1
prefix=$2
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wineboot needs no display; the tests bring their own.
unset DISPLAY WAYLAND_DISPLAY
"$wine" wineboot --init
wineserver -w
