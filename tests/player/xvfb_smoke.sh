#!/usr/bin/env bash
# Renders the Demo scene in a window under Xvfb (Mesa's software renderer) and checks that
# the screenshots are real images: present, full size and not one flat colour.
set -euo pipefail
wispfall="$1"
check="$2"
out="$3"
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
xvfb-run -a -s "-screen 0 1080x1920x24" "$wispfall" --scene Demo --quiet --no-pacing \
  --data-dir "$out/data" --screenshot "$out/demo-%d.png" --screenshot-frame 5,30,90
for f in 5 30 90; do
  "$check" "$out/demo-$f.png" 540 960 50
done
# the turntable spins: frames must differ
if cmp -s "$out/demo-5.png" "$out/demo-90.png"; then
  echo "frames 5 and 90 are identical: the scene is not being redrawn"
  exit 1
fi
echo "smoke: ok"
