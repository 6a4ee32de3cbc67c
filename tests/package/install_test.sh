#!/usr/bin/env bash
# `cmake --install` of the build into a scratch prefix: every file is there, the installed korven
# runs on the installed example log, and man finds and renders the installed page.
#
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

cmake_command=$1
build=$2
source=$3
version=$4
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
unexpected=$(cd "$prefix" && find . -type f | sort |
  grep -vxE '\./bin/korven|\./share/man/man1/korven\.1\.gz|\./share/bash-completion/completions/korven|\./share/doc/korven/(README|copyright|changelog\.gz|examples/TELIX\.USE|examples/KORVEN\.PAY)' ||
  true)
[ -z "$unexpected" ] || fail "installed files that nobody asked for: $unexpected"

check_installed_tree "$prefix" "" "$source" "$version" "$scratch/work"

[ "$failures" -eq 0 ] && echo "cmake --install gives a working korven and its manual page"
[ "$failures" -eq 0 ]
