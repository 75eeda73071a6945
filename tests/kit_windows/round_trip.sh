#!/usr/bin/env bash
# merakon-kit.exe as a maker on Windows uses it: a medium built from the demo's sources (manuals
# stand in as small PDFs, one with umlauts in its name), verified, its package extracted and its
# initial set restored; the checksum list, written with Windows' own SHA-256, checked by
# sha256sum on the host; a byte changed in the data set found by name.
#   round_trip.sh WINE_RUN KIT_EXE DEMO_DIR WORKDIR [SETUP_EXE]
set -uo pipefail
wine_run=$1 kit=$2 demo=$3 work=$4 setup=${5:-}
rm -rf "$work"
mkdir -p "$work/src/manuals"
win() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# kit STATUS ARGS...: the kit with its output in $work/kit.log; the status must be STATUS.
kit() {
  local want=$1
  shift
  "$wine_run" "$kit" "$@" >"$work/kit.log" 2>&1
  local status=$?
  [ "$status" -eq "$want" ] || { fail "merakon-kit $* gave $status, not $want:"; cat "$work/kit.log"; }
}

cp -r "$demo/catalog" "$demo/package" "$demo/data" "$work/src/"
printf '%%PDF-1.4 Handbuch\n' >"$work/src/manuals/handbuch.pdf"
printf '%%PDF-1.4 Ratgeber\n' >"$work/src/manuals/ratgeber.pdf"
{
  echo "catalog = catalog/text.src"
  echo "package = package"
  echo "manual = MERAKON-Handbuch.pdf | manuals/handbuch.pdf"
  echo "manual = Ratgeber für Vereinsbuchführung.pdf | manuals/ratgeber.pdf"
  echo "data = data/MKN00000.txt"
  if [ -n "$setup" ]; then
    cp "$setup" "$work/src/MERAKON-Setup.exe"
    echo "setup = MERAKON-Setup.exe"
  fi
} >"$work/src/medium.txt"

kit 0 medium build "$(win "$work/src/medium.txt")" --out "$(win "$work/medium")"
kit 0 medium verify "$(win "$work/medium")"
(cd "$work/medium" && sha256sum --check --strict --quiet SHA256SUMS) ||
  fail "sha256sum does not accept the list merakon-kit.exe wrote"
grep -q '  Ratgeber für Vereinsbuchführung.pdf$' "$work/medium/SHA256SUMS" ||
  fail "the manual with umlauts is not listed under its UTF-8 name"

kit 0 package extract "$(win "$work/medium")" --to "$(win "$work/drive")"
for f in $(cd "$demo/package" && find . -type f); do
  cmp -s "$demo/package/$f" "$work/drive/$f" || fail "extracted $f differs from the demo's"
done
[ -s "$work/drive/WMERAKOND/TDB/text.txt" ] || fail "no catalog extracted"
kit 1 package extract "$(win "$work/medium")" --to "$(win "$work/drive")"
grep -q 'exists; give --force' "$work/kit.log" || fail "a second extract did not refuse the existing files"

kit 0 backup restore "$(win "$work/medium/MKN00000")" --to "$(win "$work/data")"
[ "$(ls "$work/data" | wc -l)" -eq 15 ] || fail "the restore did not give 15 data files: $(ls "$work/data")"

printf 'X' | dd of="$work/medium/MKN00000.001" bs=1 seek=20 conv=notrunc 2>/dev/null
kit 1 medium verify "$(win "$work/medium")"
grep -q 'MKN00000.001: SHA-256' "$work/kit.log" || { fail "the changed data set is not named"; cat "$work/kit.log"; }

if [ "$failures" -eq 0 ]; then echo "kit round trip under Wine: passed"; fi
exit $((failures > 0))
