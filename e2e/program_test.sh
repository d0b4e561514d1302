# Runs a test program of our own (a GoogleTest binary) inside the harness, with
# a tray host and a notification server on the bus (DESKTOP_DIR is their folder).
source "$E2E_DIR/lib.sh"
start_desktop_bus
DESKTOP_DIR=$DESKTOP exec "$BRIVOLA" "$@"
