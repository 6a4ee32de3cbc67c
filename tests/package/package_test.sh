#!/usr/bin/env bash
# The Debian package: CPack builds the .deb from the build into a scratch folder; its control
# fields and file list are checked, and lintian finds nothing above its informational tags that
# an override explains; dpkg -x unpacks it into a scratch root, where its korven is hardened as
# Debian's programs are and runs on the example log it holds, and man renders its manual page.
#
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

cpack_command=$1
build=$2
source=$3
version=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_tree.sh
. "$here/installed_tree.sh"
for tool in dpkg dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; the package is for Debian" >&2; exit 1; }
done
for tool in lintian readelf; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing: scripts/test installs it" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! (cd "$scratch" && "$cpack_command" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out") \
  >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack failed" >&2
  exit 1
fi
shopt -s nullglob
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack made ${#debs[@]} .deb files, not one" >&2
  exit 1
fi
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }

# The hardening of Debian's own packages, read off the program as hardening-check (devscripts)
# does: a position-independent executable, relocations read-only after start-up and bound at
# start-up, the stack protector and the checked (fortified) C library functions. The stripped
# program keeps no trace of stack clash protection; the compile options that the debugging
# information of the unstripped one records show it, when the build has any.
check_hardening() {
  local program=$1 unstripped=$2
  local header segments dynamic symbols
  header=$(readelf -hW "$program")
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  grep -qE 'Type: +DYN \(Position-Independent Executable' <<<"$header" ||
    fail "$program is not a position-independent executable"
  grep -qw GNU_RELRO <<<"$segments" || fail "$program has no read-only relocations (RELRO)"
  grep -qE '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic" ||
    fail "$program is not bound at start-up (BIND_NOW)"
  grep -qw '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector (__stack_chk_fail)"
  grep -qE ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$program calls no fortified function (__*_chk)"
  local producers
  producers=$(readelf --debug-dump=info "$unstripped" 2>/dev/null | grep DW_AT_producer | grep 'GNU C++' || true)
  if [ -z "$producers" ]; then
    echo "note: $unstripped has no debugging information; stack clash protection not checked"
  else
    local option
    for option in -fstack-protector-strong -fstack-clash-protection; do
      if grep -vqe " $option\( \|$\)" <<<"$producers"; then
        fail "a unit of $unstripped was compiled without $option"
      fi
    done
  fi
}
[ "$(field Package)" = korven ] || fail "Package is \"$(field Package)\", not korven"
[ "$(field Section)" = utils ] || fail "Section is \"$(field Section)\", not utils"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is \"$(field Architecture)\", not $(dpkg --print-architecture)"
name_and_address='^[^<>]*[^<> ] <[^ @<>]+@[^ @<>]+>$'
[[ "$(field Maintainer)" =~ $name_and_address ]] ||
  fail "Maintainer is \"$(field Maintainer)\", not NAME <ADDRESS>"
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
depended=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed -E 's/^ *//; s/[ (].*//' | sort -u)
for library in libc6 libstdc++6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends (\"$depends\") does not name $library"
done
# Nothing beyond the C and C++ run-time libraries and zlib, which reads gzip'd logs.
extra=$(grep -vxE 'libc6|libstdc\+\+6|libgcc-s1|zlib1g' <<<"$depended" || true)
[ -z "$extra" ] || fail "Depends names more than the run-time libraries: $extra"

# The file list: every file below /usr, nothing outside it.
listed=$(dpkg-deb --contents "$deb" | awk '{ print $NF }' | grep -v '/$' | sort)
expected=$(printf './usr/%s\n' bin/korven share/bash-completion/completions/korven share/doc/korven/README share/doc/korven/changelog.gz \
  share/doc/korven/copyright share/doc/korven/examples/KORVEN.PAY share/doc/korven/examples/TELIX.USE \
  share/man/man1/korven.1.gz | sort)
[ "$listed" = "$expected" ] || fail "the package holds:
$listed
instead of:
$expected"
owners=$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = "root/root" ] || fail "files in the package are owned by $owners, not root/root"

# Every tag lintian shows is a fault, informational ones too: a tag that the package has to keep
# goes into a lintian override that says why, and is no longer shown.
lintian_status=0
lintian --display-info --fail-on error,warning,info "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err" ||
  lintian_status=$?
tags=$(grep -E '^[EWI]: ' "$scratch/lintian.log" || true)
[ -z "$tags" ] || fail "lintian reports:
$tags"
[ "$lintian_status" -eq 0 ] || [ -n "$tags" ] ||
  fail "lintian ended with status $lintian_status: $(cat "$scratch/lintian.log" "$scratch/lintian.err")"

root=$scratch/root
dpkg -x "$deb" "$root"
check_installed_tree "$root/usr" "$root" "$source" "$version" "$scratch/work"
check_hardening "$root/usr/bin/korven" "$build/korven"

[ "$failures" -eq 0 ] && echo "$(basename "$deb") unpacks to a working korven and its manual page"
[ "$failures" -eq 0 ]
