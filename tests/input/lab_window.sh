#!/usr/bin/env bash
# The input lab in the real window under Xvfb (540 wide, Mesa's software renderer) against the
# same script played headless (1080 wide): the crate slid by the selector and the swerve
# target must end where the headless run puts them, position line for position line, and the
# shots before and after the drag must be real, different images.
set -euo pipefail
# shellcheck source=../support/window_test.sh
source "$(dirname "$0")/../support/window_test.sh" "$@"
script="$assets/input/lab-pull.json"
"$wispfall" --headless --scene InputLab --quiet --frames 60 --data-dir "$out/data-h" \
  --input "$script" --trace "$out/headless.jsonl"
xvfb-run -a -s "-screen 0 1280x1024x24" "$wispfall" --scene InputLab --quiet --no-pacing \
  --data-dir "$out/data-w" --input "$script" --trace "$out/window.jsonl" \
  --screenshot "$out/lab-%d.png" --screenshot-frame 19,60
grep '"kind":"position"' "$out/headless.jsonl" >"$out/headless.pos"
grep '"kind":"position"' "$out/window.jsonl" >"$out/window.pos"
if ! grep -q '"Lab/Crate"' "$out/window.pos" || [ "$(grep -c '"Lab/Crate"' "$out/window.pos")" -lt 2 ]; then
  echo "the crate never moved in the window"
  exit 1
fi
if ! diff "$out/headless.pos" "$out/window.pos"; then
  echo "the window run moved the lab's objects differently from the headless run"
  exit 1
fi
for f in 19 60; do
  "$check" "$out/lab-$f.png" 540 960 50
done
if cmp -s "$out/lab-19.png" "$out/lab-60.png"; then
  echo "frames 19 and 60 are identical: the drag did not show"
  exit 1
fi
echo "input lab: window and headless positions agree"
