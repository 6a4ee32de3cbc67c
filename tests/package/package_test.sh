#!/usr/bin/env bash
# The Debian package: CPack builds the .deb from the build into a scratch folder; its control
# fields and file list are checked; dpkg -x unpacks it into a scratch root, where the korven it
# holds runs on the example log it holds, and man finds and renders its manual page.
#
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR
set -euo pipefail

cpack_command=$1
build=$2
source=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_tree.sh
. "$here/installed_tree.sh"
for tool in dpkg dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; the package is for Debian" >&2; exit 1; }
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
[ "$(field Package)" = korven ] || fail "Package is \"$(field Package)\", not korven"
[ "$(field Section)" = utils ] || fail "Section is \"$(field Section)\", not utils"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is \"$(field Architecture)\", not $(dpkg --print-architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
depended=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed -E 's/^ *//; s/[ (].*//' | sort -u)
for library in libc6 libstdc++6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends (\"$depends\") does not name $library"
done
# Nothing beyond the C and C++ run-time libraries.
extra=$(grep -vxE 'libc6|libstdc\+\+6|libgcc-s1' <<<"$depended" || true)
[ -z "$extra" ] || fail "Depends names more than the run-time libraries: $extra"

# The file list: every file below /usr, nothing outside it.
listed=$(dpkg-deb --contents "$deb" | awk '{ print $NF }' | grep -v '/$' | sort)
expected=$(printf '%s\n' ./usr/bin/korven ./usr/share/doc/korven/KORVEN.PAY ./usr/share/doc/korven/README.md \
  ./usr/share/doc/korven/TELIX.USE ./usr/share/man/man1/korven.1 | sort)
[ "$listed" = "$expected" ] || fail "the package holds:
$listed
instead of:
$expected"
owners=$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = "root/root" ] || fail "files in the package are owned by $owners, not root/root"

root=$scratch/root
dpkg -x "$deb" "$root"
check_installed_files "$root/usr" "$source"
check_installed_program "$root/usr" "$scratch/work"
check_installed_manual "$root/usr"

[ "$failures" -eq 0 ] && echo "$(basename "$deb") unpacks to a working korven and its manual page"
[ "$failures" -eq 0 ]
