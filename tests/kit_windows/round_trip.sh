#!/usr/bin/env bash
# merakon-kit.exe as a maker on Windows uses it: a medium built from the demo's sources (manuals
# stand in as small PDFs, one with umlauts in its name), verified, its package extracted and its
# initial set restored; the checksum list, written with Windows' own SHA-256, checked by
# sha256sum on the host; names as Windows sees them (another case, two files that differ in case
# alone, decomposed Unicode) told as the Linux kit tells them; a file that the list does not name
# found, and removed by a forced rebuild with the work folder a killed build left; a package file
# in a folder the setup does not create refused; a byte changed in the data set found by name.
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

# Names as Windows sees them, told as tests/unit/app/kit tells them on Linux.
medium=$(win "$work/medium")
rebuild() { kit 0 medium build "$(win "$work/src/medium.txt")" --out "$medium" --force; }
mv "$work/medium/d_meraD.dat" "$work/medium/D_MERAD.DAT"
mv "$work/medium/MKN00000.W01" "$work/medium/MKN00000.w01"
mv "$work/medium/MERAKON-Handbuch.pdf" "$work/medium/merakon-handbuch.pdf"
kit 0 medium verify "$medium"
for name in D_MERAD.DAT MKN00000.w01 merakon-handbuch.pdf; do
  grep -q "$name: warning: named \"$name\"" "$work/kit.log" ||
    { fail "$name in another case is not named"; cat "$work/kit.log"; }
done
rebuild
for name in d_meraD.dat MKN00000.W01 MERAKON-Handbuch.pdf; do
  find "$work/medium" -maxdepth 1 -name "$name" | grep -q . ||
    fail "a forced rebuild did not give $name its spelling back: $(ls "$work/medium")"
done
cp "$work/medium/d_meraD.dat" "$work/medium/D_MERAD.DAT"
kit 1 medium verify "$medium"
grep -q '"d_meraD.dat" and "D_MERAD.DAT" are one name to Windows' "$work/kit.log" ||
  { fail "two files that differ in case alone are not found"; cat "$work/kit.log"; }
rm "$work/medium/D_MERAD.DAT"
nfd=$(printf 'Ratgeber fu\xcc\x88r Vereinsbuchfu\xcc\x88hrung.pdf')
mv "$work/medium/Ratgeber für Vereinsbuchführung.pdf" "$work/medium/$nfd"
kit 1 medium verify "$medium"
grep -q 'decomposed Unicode (NFD' "$work/kit.log" ||
  { fail "a name in decomposed Unicode gets no hint"; cat "$work/kit.log"; }
mv "$work/medium/$nfd" "$work/medium/Ratgeber für Vereinsbuchführung.pdf"
printf 'Finder\n' >"$work/medium/.DS_Store"
kit 1 medium verify "$medium"
grep -q '.DS_Store: SHA256SUMS does not name it' "$work/kit.log" ||
  { fail "a file the list does not name is not found"; cat "$work/kit.log"; }
mkdir -p "$work/.merakon-kit-a1b2c3" && printf 'x' >"$work/.merakon-kit-a1b2c3/d_meraD.dat"
rebuild
[ ! -e "$work/medium/.DS_Store" ] || fail "a forced rebuild left a file the description does not name"
[ ! -e "$work/.merakon-kit-a1b2c3" ] || fail "the work folder of a killed build is still there"
kit 0 medium verify "$medium"
# The description's own folder as the medium folder: its sources would be removed.
kit 1 medium build "$(win "$work/src/medium.txt")" --out "$(win "$work/SRC")" --force
grep -q 'which the description names' "$work/kit.log" ||
  { fail "the description's own folder (in other case) is taken as a medium folder"; cat "$work/kit.log"; }
if [ ! -f "$work/src/medium.txt" ] || [ -e "$work/src/d_meraD.dat" ]; then
  fail "the sources' folder changed"
fi

# A package file in a folder the setup does not create.
mkdir -p "$work/extra/WMERAKOND/EXTRA" "$work/extra/WMERAKOND/TDB"
cp "$work/drive/WMERAKOND/TDB/text.txt" "$work/extra/WMERAKOND/TDB/"
printf 'MZ' >"$work/extra/WMERAKOND/EXTRA/BIG.DLL"
kit 1 package build "$(win "$work/extra")" --out "$(win "$work/extra-package")"
grep -q 'lies in \\WMERAKOND\\EXTRA, a folder the setup does not create' "$work/kit.log" ||
  { fail "a package file outside the setup's folders is not refused"; cat "$work/kit.log"; }

printf 'X' | dd of="$work/medium/MKN00000.001" bs=1 seek=20 conv=notrunc 2>/dev/null
kit 1 medium verify "$(win "$work/medium")"
grep -q 'MKN00000.001: SHA-256' "$work/kit.log" || { fail "the changed data set is not named"; cat "$work/kit.log"; }

if [ "$failures" -eq 0 ]; then echo "kit round trip under Wine: passed"; fi
exit $((failures > 0))
