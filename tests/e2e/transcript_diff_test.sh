#!/usr/bin/env bash
# The transcript comparison must see every difference that matters and pass only what a rule
# names, or the end-to-end suite would pass whatever the Windows program shows.
#   transcript_diff_test.sh PATH-TO-mk-transcript-diff
set -uo pipefail
diff_tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

main='{"event":"window","form":"Tsetupfrm","caption":"Installationsprogramm f\u00fcr","controls":{"Edit1":{"text":"C","visible":true,"enabled":true},"k_ok":{"text":"&OK","visible":true,"enabled":true}}}'
chooser='{"event":"window","form":"Tsetupzeiglwsfrm","caption":"","controls":{"RadioGroup1":{"text":"Laufwerke","visible":true,"enabled":true,"items":["D   ","F   "],"index":-1}}}'
box='{"event":"msgbox","text":"Installation abgebrochen"}'
others='{"event":"action","line":1,"form":"Tsetupfrm","do":"click k_ok"}'
end='{"event":"end","code":0,"how":"exit"}'

# expect STATUS NAME SIM-LINES WINE-LINES [ARGS...]: lines separated by "|".
expect() {
  local want=$1 name=$2 sim=$3 wine=$4
  shift 4
  tr '|' '\n' <<<"$sim" >"$work/sim.jsonl"
  tr '|' '\n' <<<"$wine" >"$work/wine.jsonl"
  "$diff_tool" "$@" "$work/sim.jsonl" "$work/wine.jsonl" >"$work/out" 2>&1
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL $name: status $got, want $want"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  fi
}

cat >"$work/rules" <<'RULES'
# scenario form control field   # reason
fresh   Tsetupfrm Edit1 text    # a reason
*       msgbox    -     text    # another
*       Tdatensicherfrm Label2 text later  # a timer's window
RULES

expect 0 "same events; other events and members are not compared" \
  "$main|$others|$chooser|$box|$end" "$main|$chooser|$box|{\"event\":\"end\",\"code\":0}"
expect 0 "blanks between tokens do not count" \
  "$main" "$(sed 's/,/, /g; s/:/: /g' <<<"$main")"
expect 1 "a control's text" "$main" "${main/\"C\"/\"D\"}"
expect 1 "a control's state" "$main" "${main/\"enabled\":true\}\}\}/\"enabled\":false}}}}"
expect 1 "a caption" "$main" "${main/f\\u00fcr/fuer}"
expect 1 "a radio group's items" "$chooser" "${chooser/F   /G   }"
expect 1 "a radio group's index" "$chooser" "${chooser/-1/0}"
expect 1 "a control only one side has" "$main" "${main/\"k_ok\"/\"k_no\"}"
expect 1 "a message box's text" "$box" "${box/abgebrochen/beendet}"
expect 1 "a missing message box" "$main|$box" "$main"
expect 1 "an extra window" "$main" "$main|$chooser"
expect 1 "another order" "$main|$box" "$box|$main"
expect 0 "a rule of the scenario accepts" "$main" "${main/\"C\"/\"D\"}" \
  --scenario fresh --accept "$work/rules"
expect 1 "a rule of another scenario does not" "$main" "${main/\"C\"/\"D\"}" \
  --scenario update --accept "$work/rules"
expect 0 "a rule for every scenario" "$box" "${box/abgebrochen/beendet}" \
  --scenario update --accept "$work/rules"
expect 1 "a rule does not accept another field" "$main" "${main/\"enabled\":true\}\}\}/\"enabled\":false}}}}" \
  --scenario fresh --accept "$work/rules"
timer_window='{"event":"window","form":"Tdatensicherfrm","caption":"","controls":{"Label2":{"text":"","visible":true,"enabled":true}}}'
progress() { echo "{\"event\":\"text\",\"form\":\"Tdatensicherfrm\",\"control\":\"Label2\",\"text\":\"$1\"}"; }
closed='{"event":"close","form":"Tdatensicherfrm"}'
expect 0 "a timer's window read at a later moment of its work" \
  "$timer_window|$(progress '5 %')|$(progress '7 %')|$closed" "${timer_window/\"\",\"visible/\"7 %\",\"visible}" \
  --accept "$work/rules"
expect 1 "a text the sim never showed there" \
  "$timer_window|$(progress '5 %')|$closed" "${timer_window/\"\",\"visible/\"8 %\",\"visible}" \
  --accept "$work/rules"
expect 1 "a text the sim showed only after the window closed" \
  "$timer_window|$closed|$(progress '7 %')" "${timer_window/\"\",\"visible/\"7 %\",\"visible}" \
  --accept "$work/rules"
expect 2 "a line that is not JSON" "$main" "{\"event\":\"window\""

[ "$failures" -eq 0 ] && echo "transcript comparison: all cases pass"
exit $((failures > 0))
