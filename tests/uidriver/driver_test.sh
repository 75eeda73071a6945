#!/usr/bin/env bash
# The UI driver plays two scripts against MERAKON-Setup.exe started in an empty folder:
#   1. an invalid drive typed into the main window: the first message box is answered by the
#      script, the second by default, the end screen closes by its own timer (no key may reach
#      it), exit code 0; the transcript holds the events in order, with the umlauts in UTF-8,
#      and a PNG of each window is saved;
#   2. a line for a window that is not waiting: exit 125 with the simulator's message;
#   3. a line left when the program ends: exit 125 naming it, after the program's own end.
#   driver_test.sh WINE_RUN DRIVER SETUP WORKDIR
set -uo pipefail
wine_run=$1 driver=$2 setup=$3 work=$4
rm -rf "$work"
mkdir -p "$work/medium"
win() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each wanted text must occur in a line at or after the line of the one before it.
expect_in_order() {
  local file=$1 line=1 at
  shift
  for wanted in "$@"; do
    at=$(tail -n +"$line" "$file" | grep -n -F -m1 -- "$wanted" | cut -d: -f1)
    if [ -z "$at" ]; then
      fail "$(basename "$file"): no \"$wanted\" from line $line on"
      return
    fi
    line=$((line + at - 1))
  done
}

printf 'Tsetupfrm type Edit1 1\nTsetupfrm key Enter\nmsgbox ok\n' > "$work/invalid.txt"
"$wine_run" "$driver" --script "$(win "$work/invalid.txt")" --transcript "$(win "$work/invalid.jsonl")" \
  --cwd "$(win "$work/medium")" --screens "$(win "$work/screens")" --timeout-ms 15000 \
  -- "$(win "$setup")" 2> "$work/invalid.err"
status=$?
[ "$status" -eq 0 ] || fail "invalid drive: exit status $status ($(cat "$work/invalid.err"))"
expect_in_order "$work/invalid.jsonl" \
  '{"event":"window","form":"Tsetupfrm","caption":"Installationsprogramm für MERAKON' \
  '"k_ok":{"text":"&OK","visible":true,"enabled":true}' \
  '{"event":"action","line":1,"form":"Tsetupfrm","do":"type Edit1 1"}' \
  '{"event":"action","line":2,"form":"Tsetupfrm","do":"key Enter"}' \
  '{"event":"msgbox","text":"Ungültige Laufwerkbezeichnung"}' \
  '{"event":"action","line":3,"form":"msgbox","do":"ok"}' \
  '{"event":"msgbox","text":"Installation abgebrochen"}' \
  '{"event":"window","form":"Tendebildfrm"' \
  '{"event":"end","code":0,"how":"exit"}'
[ "$(grep -c '"event":"action"' "$work/invalid.jsonl")" -eq 3 ] || fail "defaults were written as actions"
for shot in 01-Tsetupfrm 02-msgbox 03-msgbox 04-Tendebildfrm; do
  [ -s "$work/screens/$shot.png" ] || fail "no screenshot $shot.png ($(ls "$work/screens" 2>/dev/null | tr '\n' ' '))"
done

printf 'Tinfofrm click button_ok\n' > "$work/misfit.txt"
"$wine_run" "$driver" --script "$(win "$work/misfit.txt")" --transcript "$(win "$work/misfit.jsonl")" \
  --cwd "$(win "$work/medium")" --timeout-ms 15000 -- "$(win "$setup")" 2> "$work/misfit.err"
status=$?
[ "$status" -eq 125 ] || fail "misfit: exit status $status, expected 125"
grep -q -F 'script line 1 "Tinfofrm click button_ok": Tinfofrm is not the window waiting (waiting: Tsetupfrm)' \
  "$work/misfit.err" || fail "misfit: message was: $(cat "$work/misfit.err")"

printf 'Tsetupfrm key Escape\nmsgbox ok\n' > "$work/leftover.txt"
"$wine_run" "$driver" --script "$(win "$work/leftover.txt")" --transcript "$(win "$work/leftover.jsonl")" \
  --cwd "$(win "$work/medium")" --timeout-ms 15000 -- "$(win "$setup")" 2> "$work/leftover.err"
status=$?
[ "$status" -eq 125 ] || fail "leftover: exit status $status, expected 125"
grep -q -F 'script line 2 "msgbox ok": not used, the program ended before a window took it' \
  "$work/leftover.err" || fail "leftover: message was: $(cat "$work/leftover.err")"
grep -q -F '{"event":"end","code":0,"how":"exit"}' "$work/leftover.jsonl" \
  || fail "leftover: the program's own end is missing from the transcript"

[ "$failures" -eq 0 ] && echo "uidriver: all checks held"
exit $((failures > 0))
