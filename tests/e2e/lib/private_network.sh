#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with nothing but a
# loopback interface. The end-to-end tests serve their pages on the
# development port, which the host is built to load from: on the machine's
# own network, another checkout's tests, a leftover of a killed run or a
# development server would take the port from them, and they from it.
set -euo pipefail
user=()
# Without root, a user namespace grants the right to bring the interface up.
[[ $(id -u) -eq 0 ]] || user=(--user --map-root-user)
exec unshare "${user[@]}" --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
