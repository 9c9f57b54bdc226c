#!/usr/bin/env bash
# Both template levels in the real window under Xvfb (540 wide, Mesa's software renderer),
# unpaced, with their committed scripts: the runner's win must complete the level and its lose
# must fail it, the elimination's lose must fail after two eliminations, and its two drags that
# hit nobody must fail it by its moves; the shots before and
# after must be real, different images.
set -euo pipefail
# shellcheck source=../support/window_test.sh
source "$(dirname "$0")/../support/window_test.sh" "$@"
play() {  # name scene script frames... : a window run with shots at the frames
  local name="$1" scene="$2" script="$3"
  shift 3
  local frames
  frames=$(IFS=,; echo "$*")
  xvfb-run -a -s "-screen 0 1280x1024x24" "$wispfall" --scene "$scene" --quiet --no-pacing \
    --data-dir "$out/data-$name" --input "$assets/input/$script" --trace "$out/$name.jsonl" \
    --screenshot "$out/$name-%d.png" --screenshot-frame "$frames"
  for f in "$@"; do "$check" "$out/$name-$f.png" 540 960 50; done
  if cmp -s "$out/$name-$1.png" "$out/$name-${!#}.png"; then
    echo "$name: the first and last shots are identical"
    exit 1
  fi
}
has() { grep -q "\"name\":\"$2\"" "$out/$1.jsonl"; }
play runner-win Runner1 runner1-win.json 15 188 360
has runner-win LevelCompleteSignal || { echo "Runner1 win script did not complete in the window"; exit 1; }
play runner-lose Runner1 runner1-lose.json 15 170
has runner-lose LevelFailSignal || { echo "Runner1 lose script did not fail in the window"; exit 1; }
play elimination-lose Elimination1 elimination1-lose.json 30 700
has elimination-lose LevelFailSignal || { echo "Elimination1 lose script did not fail in the window"; exit 1; }
[ "$(grep -c '"state":"Death"' "$out/elimination-lose.jsonl")" -eq 2 ] || { echo "Elimination1: not two deaths"; exit 1; }
play elimination-moves Elimination1 elimination1-lose-moves.json 30 300
has elimination-moves LevelFailSignal || { echo "Elimination1 did not fail when its moves ran out in the window"; exit 1; }
echo "templates: both levels play in the window"
