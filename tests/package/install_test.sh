#!/usr/bin/env bash
# `cmake --install` of the build into a scratch prefix: every file is there, the installed korven
# runs on the installed example log, and man finds and renders the installed page.
#
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail

cmake_command=$1
build=$2
source=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_tree.sh
. "$here/installed_tree.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

if ! "$cmake_command" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi
# Nothing but the program, its page and its documents.
unexpected=$(cd "$prefix" && find . -type f | sort | grep -vxE '\./bin/korven|\./share/man/man1/korven\.1|\./share/doc/korven/(TELIX\.USE|KORVEN\.PAY|README\.md)' || true)
[ -z "$unexpected" ] || fail "installed files that nobody asked for: $unexpected"

check_installed_files "$prefix" "$source"
check_installed_program "$prefix" "$scratch/work"
check_installed_manual "$prefix"

[ "$failures" -eq 0 ] && echo "cmake --install gives a working korven and its manual page"
[ "$failures" -eq 0 ]
