#!/bin/sh
# Writes the bash completion of korven from its own --help, which prints the option table: each line
# "  --name[=VALUE]  help" is an option; a VALUE of words with "|" is a choice, FILE a path.
# Usage: bash_completion.sh KORVEN > korven
set -eu
"$1" --help | awk '
  /^  --[a-z]/ {
    split($1, part, "=")
    name = part[1]
    if (!(1 in part) || part[2] == "") { words = words " " name; next }
    words = words " " name "="
    if (part[2] == "FILE") files = files (files == "" ? "" : "|") name
    else if (part[2] ~ /\|/) { gsub(/\|/, " ", part[2]); choices = choices "        " name ") values=\"" part[2] "\" ;;\n" }
  }
  END {
    print "# bash completion for korven, generated from its option table (korven --help)."
    print "_korven() {"
    print "    local line=${COMP_LINE:0:COMP_POINT}"
    print "    local word=${line##*[[:space:]]}"
    print "    local values=\"\""
    print "    if [[ $word == --*=* ]]; then"
    print "        # Bash breaks the word at \"=\": the value alone is completed."
    print "        local value=${word#*=}"
    print "        case ${word%%=*} in"
    printf "%s", choices
    print "        " files ")"
    print "            compopt -o filenames"
    print "            mapfile -t COMPREPLY < <(compgen -f -- \"$value\")"
    print "            return ;;"
    print "        esac"
    print "        mapfile -t COMPREPLY < <(compgen -W \"$values\" -- \"$value\")"
    print "    elif [[ $word == --* ]]; then"
    print "        mapfile -t COMPREPLY < <(compgen -W \"" substr(words, 2) "\" -- \"$word\")"
    print "        if [[ ${COMPREPLY[0]-} == *= ]]; then compopt -o nospace; fi"
    print "    else"
    print "        compopt -o filenames"
    print "        mapfile -t COMPREPLY < <(compgen -f -- \"$word\")"
    print "    fi"
    print "}"
    print "complete -F _korven korven"
  }'
