#!/usr/bin/env bash
# The reports on a FAT disk, through FUSE, as the users' DOS files live: each run replaces every
# report whole and leaves nothing else beside them. Skipped (status 77) where FUSE or fusefat is missing.
#
#   fat_disk_test.sh KORVEN EXAMPLES
set -euo pipefail
korven=$1
examples=$2

skip() { echo "skipped: $*"; exit 77; }
[ -e /dev/fuse ] || skip "no /dev/fuse here"
command -v fusefat >/dev/null || skip "no fusefat (Debian's package fusefat)"
command -v mkfs.vfat >/dev/null || skip "no mkfs.vfat (Debian's package dosfstools)"

scratch=$(mktemp -d)
disk=$scratch/disk
cleanup() {
  fusermount -u "$disk" 2>/dev/null || umount "$disk" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$disk" "$scratch/plain"
truncate -s 64M "$scratch/fat.img"
mkfs.vfat "$scratch/fat.img" >/dev/null
fusefat -o rw+ "$scratch/fat.img" "$disk" >/dev/null 2>&1 || skip "the FAT image cannot be mounted here"
mount | grep -q " $disk " || skip "the FAT image cannot be mounted here"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The reports of a run in a plain folder, for comparison; a shorter log makes shorter reports.
head -c 2000 "$examples/TELIX.USE" >"$scratch/short.use"
for folder in "$scratch/plain" "$disk"; do
  cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" "$folder/"
done
(cd "$scratch/plain" && "$korven" /P /D >/dev/null 2>&1 </dev/null)
mkdir "$scratch/short" && cp "$examples/KORVEN.PAY" "$scratch/short/" && cp "$scratch/short.use" "$scratch/short/TELIX.USE"
(cd "$scratch/short" && "$korven" >/dev/null 2>&1 </dev/null)

# run LABEL EXPECTED-FOLDER EXPECTED-NAMES ARGUMENTS...: a run on the disk, its reports equal to those
# of the folder given, and the disk holding exactly the names given.
run() {
  local label=$1 expected=$2 names=$3
  shift 3
  local status=0
  (cd "$disk" && "$korven" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "$label: status $status: $(cat "$scratch/err")"
  for report in $names; do
    case $report in
      KORVEN.TLC | KORVEN.STT | KORVEN.USE | KORVEN.TRS)
        cmp -s "$disk/$report" "$expected/$report" || fail "$label: $report differs from the plain folder's" ;;
    esac
  done
  local found
  found=$(cd "$disk" && ls | tr '\n' ' ')
  [ "$found" = "$names " ] || fail "$label: the disk holds '$found', not '$names '"
}

run "first run" "$scratch/plain" "KORVEN.PAY KORVEN.STT KORVEN.TLC TELIX.USE"
run "second run" "$scratch/plain" "KORVEN.PAY KORVEN.STT KORVEN.TLC TELIX.USE"
for time in 1 2 3; do
  run "split, run $time" "$scratch/plain" "KORVEN.PAY KORVEN.STT KORVEN.TLC KORVEN.TRS KORVEN.USE TELIX.USE" \
    /PKORVEN.USE /DKORVEN.TRS
done
# Reports that get shorter keep nothing of the old ones.
rm "$disk/KORVEN.USE" "$disk/KORVEN.TRS"
cp "$scratch/short.use" "$disk/TELIX.USE"
run "shorter reports" "$scratch/short" "KORVEN.PAY KORVEN.STT KORVEN.TLC TELIX.USE"
# FAT keeps no hard links: a second name for a report cannot be made there.
if ln "$disk/KORVEN.TLC" "$disk/CALLS.TLC" 2>/dev/null; then
  run "a report with a second name" "$scratch/short" "CALLS.TLC KORVEN.PAY KORVEN.STT KORVEN.TLC TELIX.USE"
else
  echo "FAT keeps no hard links: no run with a second name for a report"
fi

# Two names that differ only in letter case are one file on FAT: the second report is refused and
# goes to its default name, and the first keeps the call list.
rm -f "$disk"/KORVEN.* "$disk/CALLS.TLC"
cp "$examples/KORVEN.PAY" "$disk/"
(cd "$disk" && "$korven" /Tcalls.tlc /SCALLS.TLC >/dev/null 2>"$scratch/err" </dev/null) || fail "two spellings: status $?"
grep -q "Refusing to write two reports to CALLS.TLC" "$scratch/err" || fail "two spellings: no refusal: $(cat "$scratch/err")"
cmp -s "$disk/calls.tlc" "$scratch/short/KORVEN.TLC" || fail "two spellings: the call list was not kept"
cmp -s "$disk/KORVEN.STT" "$scratch/short/KORVEN.STT" || fail "two spellings: the statistics are not under their default name"

[ "$failures" -eq 0 ] || exit 1
echo "the FAT disk kept every report whole on every run, with nothing beside them"
