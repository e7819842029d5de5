#!/bin/sh
# Runs the given command against a throw-away Secret Service: a keyring
# daemon in a private home, unlocked with a fixed password read from a pipe,
# so that nothing prompts and the user's own keyrings are never touched.
# Meant to run inside dbus-run-session, which gives the session bus.
set -eu
home=$(mktemp -d)
cleanup() {
    if [ -n "${GNOME_KEYRING_PID:-}" ]; then kill "$GNOME_KEYRING_PID" 2>/dev/null || true; fi
    rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/data" "$home/config" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
eval "$(printf 'vexa-test' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID
"$@"
