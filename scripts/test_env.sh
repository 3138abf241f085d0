# Sourced by the scripts that build and run tests: one environment for every tree. A private
# runtime folder, removed when the script ends; the offscreen platform; no session bus or X server
# of the caller's (tests that need them start their own).
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
XDG_RUNTIME_DIR=$(mktemp -d); chmod 700 "$XDG_RUNTIME_DIR"; export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
