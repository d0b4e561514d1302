# Runs a test program of our own (a GoogleTest binary) inside the harness.
exec "$BRIVOLA"
