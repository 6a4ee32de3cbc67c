# Checks shared by the install and the package tests; sourced, not run.
# Each check takes the installed prefix (the folder that holds bin/ and share/) and counts what
# fails in `failures`.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every file where it belongs, and each a copy of its source.
check_installed_files() {
  local prefix=$1 source=$2
  [ -x "$prefix/bin/korven" ] || fail "no executable $prefix/bin/korven"
  local installed original
  while read -r installed original; do
    if [ ! -f "$prefix/$installed" ]; then
      fail "not installed: $prefix/$installed"
    elif ! cmp -s "$prefix/$installed" "$source/$original"; then
      fail "$prefix/$installed differs from $source/$original"
    fi
  done <<EOF
share/man/man1/korven.1 doc/korven.1
share/doc/korven/TELIX.USE examples/TELIX.USE
share/doc/korven/KORVEN.PAY examples/KORVEN.PAY
share/doc/korven/README.md README.md
EOF
}

# The installed korven on the installed example files, in a folder of their own.
check_installed_program() {
  local prefix=$1 work=$2
  mkdir -p "$work"
  cp "$prefix/share/doc/korven/TELIX.USE" "$prefix/share/doc/korven/KORVEN.PAY" "$work/" || {
    fail "the example files are not installed"
    return
  }
  local status=0
  (cd "$work" && "$prefix/bin/korven" /DREMOVED.TRS </dev/null >stdout 2>stderr) || status=$?
  [ "$status" -eq 0 ] || fail "the installed korven ended with status $status"
  grep -qx 'Done' "$work/stdout" || fail "the installed korven did not print Done"
  [ ! -s "$work/stderr" ] || fail "the installed korven complained: $(cat "$work/stderr")"
  local report
  for report in KORVEN.TLC KORVEN.STT KORVEN.USE REMOVED.TRS; do
    [ -s "$work/$report" ] || fail "the installed korven wrote no $report"
  done
  # The header, then at least one priced call; the costs of the example calls are not all zero.
  if [ -f "$work/KORVEN.TLC" ]; then
    tr -d '\r' <"$work/KORVEN.TLC" | sed -n 2p | grep -q 'Date: *Time *Phone *Name *Online *~~\$' ||
      fail "KORVEN.TLC has no header line"
    tr -d '\r' <"$work/KORVEN.TLC" | tail -n +3 | grep -qE ' [0-9]{2}:[0-9]{2}:[0-9]{2} +[0-9]+\.[0-9]{2}$' ||
      fail "KORVEN.TLC has no call line"
    tr -d '\r' <"$work/KORVEN.TLC" | tail -n +3 | grep -qvE ' 0\.00$' || fail "every example call costs 0.00"
  fi
}

# The installed manual page renders without a warning, and man finds it under the prefix.
check_installed_manual() {
  local prefix=$1
  local page=$prefix/share/man/man1/korven.1
  [ -f "$page" ] || return 0  # reported by check_installed_files
  command -v man >/dev/null || { fail "man is missing: run scripts/install-deps"; return; }
  local rendered
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null </dev/null) ||
    fail "man -l $page failed"
  [ -z "$rendered" ] || fail "man -l $page warned: $rendered"
  local found
  found=$(LC_ALL=C.UTF-8 MANPATH="$prefix/share/man" man -w korven 2>&1 </dev/null) || true
  [ "$found" = "$page" ] || fail "man -w korven with MANPATH=$prefix/share/man gave \"$found\", not $page"
  local shown
  shown=$(LC_ALL=C.UTF-8 MANPATH="$prefix/share/man" MANWIDTH=80 man korven 2>&1 </dev/null | sed -e 's/.\x08//g')
  grep -q '^ *korven - call list' <<<"$shown" || fail "man korven with MANPATH=$prefix/share/man shows no NAME line"
}
