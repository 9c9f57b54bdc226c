# Sourced by the window tests (Xvfb, Mesa's software renderer) with their four arguments: the
# game command, the PNG checker, a fresh output folder and the assets folder. Skips (exit 77,
# which CTest reports as skipped) where no X server can be made.
wispfall="$1"
check="$2"
out="$3"
assets="$4"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is not installed (Debian packages xvfb and xauth), so no window can be opened"
  exit 77
fi
# Under the sanitizer build, the system's D-Bus and Mesa driver (unloaded at exit, so their
# frames have no module name to suppress) keep a few allocations to the end; they are not
# ours. The unit tests keep leak checking on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
rm -rf "$out"
mkdir -p "$out"
