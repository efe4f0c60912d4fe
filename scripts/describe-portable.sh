#!/usr/bin/env bash
# Prints where the portable server is, its size, the shared libraries it needs and the oldest GNU
# C library that has every symbol version it uses.
# Usage: scripts/describe-portable.sh BINARY
set -euo pipefail
binary="${1:?usage: scripts/describe-portable.sh BINARY}"
size=$(stat -c %s "$binary")
needed=$(objdump -p "$binary" | awk '/NEEDED/ {print $2}' | paste -sd ' ')
glibc=$(objdump -T "$binary" | grep -o 'GLIBC_[0-9.]*' | sort -u -V | tail -n 1)
printf '%s: %s bytes (%s MiB), needs %s (%s or later)\n' "$binary" "$size" \
  "$(awk -v s="$size" 'BEGIN {printf "%.1f", s / 1048576}')" "$needed" "${glibc/_/ }"
