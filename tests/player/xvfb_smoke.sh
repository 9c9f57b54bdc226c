#!/usr/bin/env bash
# Renders the Demo scene and level 1 with its UI in a window under Xvfb (Mesa's software
# renderer) and checks that the screenshots are real images (present, full size, not one flat
# colour) and that the UI is drawn over the scene where the screens put it.
set -euo pipefail
# shellcheck source=../support/window_test.sh
source "$(dirname "$0")/../support/window_test.sh" "$@"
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

# Level 1 with the UI scene: the pre-game screen before the script's first tap (frame 5), and
# play with the HUD once it has slid in. Regions are fractions of the image, top-left origin:
# the "WISPFALL" title over the floor, and the HUD's top bar and counters.
xvfb-run -a -s "-screen 0 1080x1920x24" "$wispfall" --scene 1 --quiet --no-pacing \
  --data-dir "$out/data1" --input "$assets/input/level1-win.json" \
  --screenshot "$out/level1-%d.png" --screenshot-frame 3,90
"$check" "$out/level1-3.png" 540 960 50 0.25,0.13,0.75,0.20,300
"$check" "$out/level1-90.png" 540 960 50 0.05,0.08,0.95,0.24,1000
if cmp -s "$out/level1-3.png" "$out/level1-90.png"; then
  echo "level 1 frames 3 and 90 are identical: the pre-game screen never went away"
  exit 1
fi
# The same pre-game frame with the debug panel open from the start: its Options page is drawn
# over the game (the left half of the screen, below the frame section, holds its buttons).
xvfb-run -a -s "-screen 0 1080x1920x24" "$wispfall" --scene 1 --quiet --no-pacing --debug-panel \
  --data-dir "$out/data2" --input "$assets/input/level1-win.json" \
  --screenshot "$out/panel-%d.png" --screenshot-frame 3
"$check" "$out/panel-3.png" 540 960 50 0.03,0.18,0.5,0.5,300
if cmp -s "$out/level1-3.png" "$out/panel-3.png"; then
  echo "--debug-panel: frame 3 is the same as without the panel"
  exit 1
fi
echo "smoke: ok"
