#!/usr/bin/env bash
# The install-only build of the README's Installing section: configured with -DBUILD_TESTING=OFF
# in a scratch folder where GoogleTest cannot be found, built and installed into a scratch prefix,
# it gives the same installed tree as the build with the tests.
#
# Usage: install_only_test.sh CMAKE SOURCE_DIR VERSION
set -euo pipefail

cmake_command=$1
source=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_tree.sh
. "$here/installed_tree.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-install-only.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

# Two jobs: the other tests run beside this one.
if ! { "$cmake_command" -S "$source" -B "$scratch/build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON &&
  "$cmake_command" --build "$scratch/build" -j 2 &&
  "$cmake_command" --install "$scratch/build" --prefix "$prefix"; } >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log" >&2
  echo "FAIL: the build with -DBUILD_TESTING=OFF and without GoogleTest failed" >&2
  exit 1
fi
[ ! -e "$scratch/build/tests" ] || fail "-DBUILD_TESTING=OFF still configured tests/"

check_installed_tree "$prefix" "" "$source" "$version" "$scratch/work"

[ "$failures" -eq 0 ] && echo "the install-only build works without GoogleTest"
[ "$failures" -eq 0 ]
