#!/bin/sh
# Stops the prefix's wine server and removes the prefix.
set -u
prefix=$1
wineserver_bin=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
WINEPREFIX=$prefix "$wineserver_bin" -k 2>/dev/null || true
rm -rf "$prefix"
