# The scenarios of the end-to-end suite (sourced by tests/e2e/run).
#
# scenario_NAME declares the run: the drive letters besides E (the medium), what lies on them
# before the start (seed), a drive that is a small file system of its own (small_drive), the
# script, the medium ($medium, the demo medium unless set), and what only one side needs.
# check_NAME then checks the exit status and the drives of one side's run ($side: sim, win32 or
# win64) against what the package and the backup sets must leave there, byte for byte.
# shellcheck shell=bash disable=SC2154  # run, side, medium, media, kit: set by tests/e2e/run

scenarios=(fresh conversion update invalid_drive space guard chooser three_sets keys damaged_medium
           update_fails full_disk_update full_disk_restore)

# ---- media and data sets, made once per suite run ----------------------------------------------

make_media() {
  data_set installed 's/TSV Musterstadt 1898 e\.V\./SV Beispielheim 1921 e.V./'
  data_set v31 's/^\(  version \)3\.2$/\13.1/'
  medium_like_demo "$media/medium-31"
  backup_set v31 0 "$media/medium-31"
  medium_like_demo "$media/medium-no-set"
  # The demo medium with its checksum list and one byte of the package's data changed.
  rm -rf "$media/medium-damaged"
  cp -a "$demo_medium" "$media/medium-damaged"
  local at=3000 byte
  byte=$(od -An -tu1 -j $at -N1 "$media/medium-damaged/d_meraD.dat" | tr -d ' ')
  printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
    dd of="$media/medium-damaged/d_meraD.dat" bs=1 seek=$at conv=notrunc status=none
  # Three earlier backups on C, a month apart, each of its own data.
  local n
  for n in 1 2 3; do
    data_set "stand-$n" "s/TSV Musterstadt 1898 e\.V\./TSV Musterstadt, Stand $n/"
    backup_set "stand-$n" "$n" "$media/three-sets/WSICH-MERAKOND"
    touch -d "2025-0$n-10 18:30:00" "$media/three-sets/WSICH-MERAKOND/MKN0000$n".*
  done
  # The medium of the full disk: the demo's package with a help file of 12,288,000 bytes among
  # its program files (entry 4, after two small ones), and an initial set whose RAHMEN.DAT holds
  # 30 empty records more, 62,816 bytes each: restored 1.9 MB, yet trimmed in the set's blocks
  # no larger than the demo's set.
  kit package extract "$demo_medium" --to "$media/big-program"
  yes 'MERAKON-Hilfe' | head -c 12288000 >"$media/big-program/WMERAKOND/MERAKON.HLP"
  medium_like_demo "$media/medium-full-disk"
  kit package build "$media/big-program" --out "$media/medium-full-disk" --force
  rm -rf "$media/big-program"
  data_set big-rahmen "/^file KASSE\.DAT\$/i $(printf 'record\\n%.0s' $(seq 30))"
  backup_set big-rahmen 0 "$media/medium-full-disk"
}

# An earlier installation with program files of its own and its initial set on C: what an update
# that does not go through must leave exactly as it was.
seed_older_installation() {
  seed_installation "$1/d"
  mkdir -p "$1/d/WMERAKOND"/{TDB,EXPORT,BILDER,SPOOL}
  printf 'Version 3.1\r\n' >"$1/d/WMERAKOND/LIESMICH.TXT"
  printf 'alte Programmdatei\r\n' >"$1/d/WMERAKOND/MERAKON.EXE.txt"
  mkdir -p "$1/c/WSICH-MERAKOND"
  cp -p "$media/medium-31"/MKN00000.* "$1/c/WSICH-MERAKOND/"
}

# The files of an installation made by an earlier run (its data only).
seed_installation() {
  mkdir -p "$1/WMERAKOND/BUCH"
  cp -p "$media/data/installed"/* "$1/WMERAKOND/BUCH/"
}

# ---- expected drives ---------------------------------------------------------------------------

expected() { mkdir -p "$run/expected/$side/$1" && echo "$run/expected/$side/$1"; }

# C after any run that got as far as the manuals: the medium's initial set (if any) was copied.
expected_c_with_initial_set() {
  local c
  c=$(expected c)
  if [ -f "$medium/MKN00000.W01" ]; then
    mkdir -p "$c/WSICH-MERAKOND"
    cp -p "$medium"/MKN00000.* "$c/WSICH-MERAKOND/"
  fi
  echo "$c"
}

# The conversion to 3.2 in an expected data folder: the version's last character (STAMM.DAT
# offset 174) and blank plan records, as many as there were (each of the 20 entries 8 zero
# bytes, a 1, then 10 zero bytes).
expected_conversion() {
  local buch=$1 file records entry
  printf '2' | dd of="$buch/STAMM.DAT" bs=1 seek=174 conv=notrunc status=none
  entry=$(printf '\\0%.0s' {1..8}; printf '\\1'; printf '\\0%.0s' {1..10})
  for file in PLANEIN.DAT PLANAUS.DAT; do
    records=$(($(stat -c %s "$buch/$file") / 380))
    : >"$buch/$file.new"
    for _ in $(seq "$records"); do
      for _ in $(seq 20); do printf "$entry" >>"$buch/$file.new"; done
    done
    mv "$buch/$file.new" "$buch/$file"
  done
}

# An installation that stopped with MESSAGE (in the sim's transcript) and left drives D and C
# byte for byte as SEED_FUNCTION made them before the run.
expect_stopped_unchanged() {
  local message=$1 seed_function=$2 older
  expect_status 0
  grep -q "$message" "$run/sim.jsonl" || fail "sim: no \"$message\""
  older=$(dirname "$(expected d)")
  "$seed_function" "$older"
  expect_drive D "$older/d"
  expect_drive C "$older/c"
}

# ---- the scenarios -----------------------------------------------------------------------------

# A first installation on D: the initial set goes to C:\WSICH-MERAKOND and is restored from there.
scenario_fresh() {
  drives C D
  script 'Tsetupfrm type Edit1 D' 'Tsetupfrm click k_ok'
}
check_fresh() {
  expect_status 0
  local d
  d=$(expected d)
  expected_programs "$d" "$medium"
  expected_restore "$d" "$medium/MKN00000"
  expect_drive D "$d"
  expect_drive C "$(expected_c_with_initial_set)"
}

# A first installation whose initial set holds data of version 3.1: the conversion window.
scenario_conversion() {
  drives C D
  medium=$media/medium-31
  script 'Tsetupfrm type Edit1 D' 'Tsetupfrm click k_ok'
}
check_conversion() {
  expect_status 0
  local d
  d=$(expected d)
  expected_programs "$d" "$medium"
  expected_restore "$d" "$medium/MKN00000"
  expected_conversion "$d/WMERAKOND/BUCH"
  expect_drive D "$d"
  expect_drive C "$(expected_c_with_initial_set)"
}

# An installation on D from an earlier run: D is proposed, Enter installs over it, its data stay.
seed_update() { seed_installation "$1/d"; }
scenario_update() {
  drives C D
  seed seed_update
  script '# Edit1 proposes D; Enter on every window'
}
check_update() {
  expect_status 0
  local d
  d=$(expected d)
  expected_programs "$d" "$medium"
  seed_installation "$d"
  expect_drive D "$d"
  expect_drive C "$(expected_c_with_initial_set)"
}

# A letter without a drive: refused before anything is written.
scenario_invalid_drive() {
  drives C D
  script 'Tsetupfrm type Edit1 Q' 'Tsetupfrm click k_ok' 'msgbox ok' 'msgbox ok'
}
check_invalid_drive() {
  expect_status 0
  expect_drive C "$(expected c)"
  expect_drive D "$(expected d)"
}

# Too little free space on D: a drive of its own with 11,997,184 bytes free (2929 pages of 4 KiB,
# the last whole page below 12,000,000; tmpfs counts in pages), 11 MB by the test's division.
# Refused before anything is written.
scenario_space() {
  drives C D
  small_drive D 11997184
  script 'Tsetupfrm type Edit1 D' 'Tsetupfrm click k_ok'
}
check_space() {
  expect_status 0
  if ! grep -q 'mind. 12 MB' "$run/sim.jsonl"; then fail "sim: no free-space message"; fi
  expect_drive D "$(expected d)"
}

# A second instance: a first MERAKON-Setup.exe is running (on Wine a real one that waits in its
# main window; in the sim its mutex).
guard_first_start() {
  (cd "$run" && exec "$wine" "$setup_exe" >/dev/null 2>&1) &
  guard_first=$!
  for _ in $(seq 150); do
    xwininfo -root -tree 2>/dev/null | grep -q 'Installationsprogramm' && return 0
    sleep 0.2
  done
  fail "wine: the first instance did not show its window"
}
guard_first_end() {
  "$wine" taskkill /f /im MERAKON-Setup.exe >/dev/null 2>&1
  wait "$guard_first" 2>/dev/null
}
scenario_guard() {
  drives C D
  sim_options --mutex MERAKON.EXE
  wine_before guard_first_start
  wine_after guard_first_end
  script 'msgbox ok'
}
check_guard() {
  expect_status 0
  expect_drive C "$(expected c)"
  expect_drive D "$(expected d)"
}

# Installations on D and F: the chooser asks which; the second (F) is updated, D stays as it was.
seed_chooser() {
  seed_installation "$1/d"
  seed_installation "$1/f"
}
scenario_chooser() {
  drives C D F
  seed seed_chooser
  script 'Tsetupzeiglwsfrm choose RadioGroup1 1' 'Tsetupzeiglwsfrm click button_ok' \
         'Tsetupfrm click k_ok'
}
check_chooser() {
  expect_status 0
  local d f
  d=$(expected d)
  f=$(expected f)
  seed_installation "$d"
  expected_programs "$f" "$medium"
  seed_installation "$f"
  expect_drive D "$d"
  expect_drive F "$f"
  expect_drive C "$(expected_c_with_initial_set)"
}

# A first installation from a medium without an initial set, with three backups on C: the
# backup window lists them in the table browser (oldest first, the cursor on the newest) and the
# user restores the middle one.
seed_three_sets() { cp -a "$media/three-sets/WSICH-MERAKOND" "$1/c/"; }
scenario_three_sets() {
  drives C D
  medium=$media/medium-no-set
  seed seed_three_sets
  script 'Tsetupfrm type Edit1 D' 'Tsetupfrm click k_ok' 'Tbtabfrm select 2' 'Tbtabfrm dblclick'
}
check_three_sets() {
  expect_status 0
  local d
  d=$(expected d)
  expected_programs "$d" "$medium"
  expected_restore "$d" "$media/three-sets/WSICH-MERAKOND/MKN00002"
  expect_drive D "$d"
  local c
  c=$(expected c)
  seed_three_sets "$(dirname "$c")"
  expect_drive C "$c"
}

# The keys of a Windows dialog on the real windows: in the chooser the marked letter of
# "Schließen" closes it while the radio group has the focus; in the main window Shift+Tab takes
# the focus from Edit1 back round to Abbrechen, which Enter then presses. Nothing is written.
scenario_keys() {
  drives C D F
  seed seed_chooser
  script 'Tsetupzeiglwsfrm choose RadioGroup1 1' 'Tsetupzeiglwsfrm key S' \
         'Tsetupfrm key Shift+Tab' 'Tsetupfrm key Enter'
}
check_keys() {
  expect_status 0
  local d f
  d=$(expected d)
  f=$(expected f)
  seed_installation "$d"
  seed_installation "$f"
  expect_drive D "$d"
  expect_drive F "$f"
  expect_drive C "$(expected c)"
}

# A medium with one byte changed in d_meraD.dat: its SHA256SUMS says so. The setup refuses with
# step 8 after writing the program files under work names; D and C stay byte for byte as they were.
scenario_damaged_medium() {
  drives C D
  medium=$media/medium-damaged
  seed seed_older_installation
  script '# Edit1 proposes D; Enter on every window'
}
check_damaged_medium() { expect_stopped_unchanged 'Fehler :8/0d_meraD.dat' seed_older_installation; }

# An update that fails in the middle: where MKONTOOL.EXE.txt belongs lies a folder. The first four
# program files are written under their work names; the fifth stops the run at its own entry
# (step 6, code 5), their work files go, and the older installation stays byte for byte as it
# was.
seed_update_fails() {
  seed_older_installation "$1"
  mkdir -p "$1/d/WMERAKOND/MKONTOOL.EXE.txt"
  printf 'kein Programm\r\n' >"$1/d/WMERAKOND/MKONTOOL.EXE.txt/INHALT.TXT"
}
scenario_update_fails() {
  drives C D
  seed seed_update_fails
  script '# Edit1 proposes D; Enter on every window'
}
check_update_fails() { expect_stopped_unchanged 'Fehler :6/5' seed_update_fails; }

# A real full disk, met by the real program. D is a drive of its own, sized in pages of 4 KiB
# (tmpfs's unit; a file takes whole pages). Both scenarios install from medium-full-disk. The
# setup log on D stays inside its first page, so that its lines of the failure, written while D
# is full, go in on every side alike.

# An update whose new program files do not fit. D has 12,042,240 bytes free beside the older
# installation (2940 pages): the start's test (12 MB) passes, and so does the environment's
# after the catalog (12,000,000 bytes; the catalog and the setup log take three pages of the ten
# to spare), but the help file of 12,288,000 bytes fills D while it is written: step 5, code
# 112, the disk is full. Every new file goes again; the older installation on D, and C, stay
# byte for byte as they were.
scenario_full_disk_update() {
  drives C D
  small_drive D 12042240
  medium=$media/medium-full-disk
  seed seed_older_installation
  script '# Edit1 proposes D; Enter on every window'
}
check_full_disk_update() { expect_stopped_unchanged 'Fehler :5/112' seed_older_installation; }

# A first installation whose program files fit but whose initial set does not. D has 13,729,792
# bytes free (3352 pages): the program files, manuals and setup log take 3012 pages, which leaves
# 1,392,640 bytes. That is room enough for the copy of the set to C (the copy asks the current
# drive for the size of the set's data file, 888,832 bytes, and 4096 more), and too little for
# RAHMEN.DAT (1,947,296 bytes) in the restore, by half a megabyte either way. The backup module
# reports the failed restore, the installation ends as aborted; the program files stay and the
# data folder is left as it was, empty.
scenario_full_disk_restore() {
  drives C D
  small_drive D 13729792
  medium=$media/medium-full-disk
  script 'Tsetupfrm type Edit1 D' 'Tsetupfrm click k_ok'
}
check_full_disk_restore() {
  expect_status 0
  if ! grep -q '(9409)' "$run/sim.jsonl"; then fail "sim: no message 9409 (restore failed)"; fi
  if ! grep -q 'Installation abgebrochen' "$run/sim.jsonl"; then fail "sim: not aborted"; fi
  local d
  d=$(expected d)
  expected_programs "$d" "$medium"
  # The counter file, made before the set is read.
  head -c 24 /dev/zero >"$d/WMERAKOND/ss.dat"
  expect_drive D "$d"
  expect_drive C "$(expected_c_with_initial_set)"
}
