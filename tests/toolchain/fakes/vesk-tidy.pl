#!/bin/bash
# Stand-in for the formatter: keeps a copy of its input file as "vesk-tidy.pl.input" (and
# its permission bits as "vesk-tidy.pl.mode") and prints the file with trailing blanks
# removed from every line.
source "${0%/*}/record.bash"
[[ $# -eq 1 ]] || { echo "usage: vesk-tidy.pl FILE" >&2; exit 2; }
/bin/cat "$1" > "$0.input" || exit 3
/usr/bin/stat -c %a "$1" > "$0.mode"
/bin/sed -e 's/[ \t]*$//' "$1"
