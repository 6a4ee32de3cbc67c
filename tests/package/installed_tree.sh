# Checks shared by the install and the package tests; sourced, not run.
# Each check takes the installed prefix (the folder that holds bin/ and share/) and counts what
# fails in `failures`.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every file where it belongs, and each a copy of its source; the manual page compressed.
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
  done <<EOF2
share/doc/korven/examples/TELIX.USE examples/TELIX.USE
share/doc/korven/examples/KORVEN.PAY examples/KORVEN.PAY
EOF2
  local page=$prefix/share/man/man1/korven.1.gz
  if [ ! -f "$page" ]; then
    fail "not installed: $page"
  elif ! gzip -dc "$page" | cmp -s - "$source/doc/korven.1"; then
    fail "$page does not unpack to $source/doc/korven.1"
  fi
}

# Debian's layout of share/doc/korven/: every .gz made by gzip -9n, so that the bytes do not depend
# on the time or the name of the file it was made from; every other document under 4 kB, except
# the copyright file, which is never compressed; and the examples left as they are, for copying.
check_installed_compression() {
  local prefix=$1
  local file header
  while IFS= read -r file; do
    # RFC 1952: magic, deflate, no flags (so no file name), modification time 0, best compression.
    header=$(od -An -tx1 -N9 "$file" | tr -d ' \n')
    [ "$header" = 1f8b08000000000002 ] || fail "$file was not made by gzip -9n (header $header)"
    gzip -t "$file" 2>/dev/null || fail "$file is not a whole gzip file"
  done < <(find "$prefix/share" -name '*.gz')
  local docs=$prefix/share/doc/korven
  local large
  large=$(find "$docs" -path "$docs/examples" -prune -o -type f ! -name '*.gz' ! -name copyright -size +4096c -print)
  [ -z "$large" ] || fail "documents over 4 kB left uncompressed: $large"
  [ -z "$(find "$docs/examples" -name '*.gz' 2>/dev/null)" ] || fail "compressed examples in $docs/examples"
}

# The copyright file in Debian's machine-readable format, holding LICENSE: its copyright line in
# the Copyright field and the rest of it as the text of the Expat licence.
check_installed_copyright() {
  local prefix=$1 source=$2
  local copyright=$prefix/share/doc/korven/copyright
  [ -f "$copyright" ] || { fail "not installed: $copyright"; return; }
  [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "$copyright does not start with the Format line of the machine-readable format"
  local holder
  holder=$(sed -nE 's/^Copyright \(c\) (.+)$/\1/p' "$source/LICENSE")
  [ -n "$holder" ] || fail "$source/LICENSE has no copyright line"
  # The Files paragraph, then the paragraph that holds the licence's text.
  local files_paragraph
  files_paragraph=$(awk 'BEGIN { RS = "" } /^Files:/' "$copyright")
  grep -qx 'Files: \*' <<<"$files_paragraph" || fail "$copyright has no 'Files: *' paragraph"
  grep -qxF "Copyright: $holder" <<<"$files_paragraph" || fail "$copyright does not give the copyright of $holder"
  grep -qx 'License: Expat' <<<"$files_paragraph" || fail "the Files paragraph of $copyright does not name Expat"
  # In a field an empty line is written " ."; a line of blanks only would end the paragraph.
  ! grep -qn '^[[:blank:]]\+$' "$copyright" ||
    fail "$copyright has a line of blanks only (line $(grep -n '^[[:blank:]]\+$' "$copyright" | head -n 1 | cut -d: -f1))"
  local text expected
  text=$(awk 'BEGIN { RS = "" } /^License: Expat\n/' "$copyright" | tail -n +2 | sed -E 's/^ //; s/^\.$//')
  expected=$(sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '/./,$!d')
  [ -n "$text" ] && [ "$text" = "$expected" ] ||
    fail "the licence text in $copyright is not the text of $source/LICENSE"
}

# changelog.gz: a Debian changelog whose top entry is this version, with a signed trailer line.
check_installed_changelog() {
  local prefix=$1 version=$2
  local changelog=$prefix/share/doc/korven/changelog.gz
  [ -f "$changelog" ] || { fail "not installed: $changelog"; return; }
  local text
  text=$(gzip -dc "$changelog")
  grep -qE "^korven \(${version//./\\.}\) [a-z-]+; urgency=(low|medium|high|emergency|critical)\$" <<<"$(head -n 1 <<<"$text")" ||
    fail "$changelog does not start with an entry for korven $version: $(head -n 1 <<<"$text")"
  grep -qE '^  \* ' <<<"$text" || fail "$changelog has no change in its entry"
  grep -qE '^ -- .+ <[^ ]+@[^ ]+>  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}$' \
    <<<"$text" || fail "$changelog has no trailer line ' -- NAME <ADDRESS>  DATE'"
}

# Every path that the installed README names exists once installed, and it names no folder of the
# source tree. ROOT is where the installed
# tree's / is: empty after `cmake --install`, the unpacked folder for the package.
check_installed_readme() {
  local prefix=$1 root=$2
  local readme=$prefix/share/doc/korven/README
  [ -f "$readme" ] || { fail "not installed: $readme"; return; }
  local path paths=0
  while IFS= read -r path; do
    paths=$((paths + 1))
    [ -e "$root$path" ] || fail "$readme names $path, which is not installed"
  # A path has two parts at least: /PKORVEN.USE is a switch.
  done < <(grep -oE '(^|[ (])/[^ )/]+/[^ )]*' "$readme" | sed -E 's/^[ (]//; s/[.,:;]+$//')
  # The manual page, the examples and the copyright file at least.
  [ "$paths" -ge 3 ] || fail "$readme names only $paths installed paths"
  ! grep -qE '(^|[ (])(scripts|bench|fuzz|tests|src|doc)/' "$readme" ||
    fail "$readme names a folder of the source tree: $(grep -oE '(^|[ (])(scripts|bench|fuzz|tests|src|doc)/' "$readme" | head -n 1)"
}

# The installed korven on the installed example files, in a folder of their own.
check_installed_program() {
  local prefix=$1 work=$2
  mkdir -p "$work"
  cp "$prefix/share/doc/korven/examples/TELIX.USE" "$prefix/share/doc/korven/examples/KORVEN.PAY" "$work/" || {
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
  local page=$prefix/share/man/man1/korven.1.gz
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

# The installed bash completion offers every option of --help, the values of a choice and file names,
# as bash asks it: the line up to the cursor, the word broken at "=".
check_installed_completion() {
  local prefix=$1 work=$2
  local script=$prefix/share/bash-completion/completions/korven
  [ -f "$script" ] || { fail "not installed: $script"; return; }
  mkdir -p "$work/completion" && : >"$work/completion/rates.pay"
  local options
  options=$("$prefix/bin/korven" --help | awk '/^  --[a-z]/ { sub(/=.*/, "=", $1); print $1 }' | sort | tr '\n' ' ')
  local line expected got
  while IFS='|' read -r line expected; do
    [ "$line" = "--" ] && expected=$options
    got=$(cd "$work/completion" && bash -c 'compopt() { :; }; source "$1"; COMP_LINE=$2; COMP_POINT=${#2}
      _korven; for reply in "${COMPREPLY[@]}"; do echo "$reply"; done | sort | tr "\n" " "' - "$script" "korven $line")
    [ "$got" = "$expected" ] || fail "completing \"korven $line\" gave \"$got\", not \"$expected\""
  done <<EOF2
--|
--mon|--monthly 
--n|--no-write --number= 
--html-calls=|all none 
--csv-dialect=spread|spreadsheet spreadsheet-semicolon 
--tariffs=ra|rates.pay 
--log ra|rates.pay 
--from=19|
EOF2
}

# Every check of the installed tree. ROOT as for check_installed_readme.
check_installed_tree() {
  local prefix=$1 root=$2 source=$3 version=$4 work=$5
  check_installed_files "$prefix" "$source"
  check_installed_compression "$prefix"
  check_installed_copyright "$prefix" "$source"
  check_installed_changelog "$prefix" "$version"
  check_installed_readme "$prefix" "$root"
  check_installed_program "$prefix" "$work"
  check_installed_manual "$prefix"
  check_installed_completion "$prefix" "$work"
}
