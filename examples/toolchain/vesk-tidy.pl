#!/bin/bash
# A small stand-in for the VeskScript formatter, so that `make demo` can show formatting without
# the real toolchain: prints FILE with leading tabs widened to two spaces each, trailing blanks
# removed (also before a carriage return) and runs of empty lines squeezed to one. The server
# runs it with a minimal environment, so only absolute program paths are used.
[[ $# -eq 1 ]] || { echo "usage: vesk-tidy.pl FILE" >&2; exit 2; }
/bin/sed -e ':widen' -e 's/^\( *\)\t/\1  /' -e 't widen' -e 's/[[:blank:]]*\(\r\?\)$/\1/' "$1" | /bin/cat -s
