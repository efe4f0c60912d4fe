#!/bin/bash
# Stand-in for the documentation renderer: "veskdoc.pl FILE" prints the POD blocks of FILE
# as plain text, headings upper-cased.
source "${0%/*}/record.bash"
[[ $# -eq 1 ]] || { echo "usage: veskdoc.pl FILE" >&2; exit 2; }
fake_in_pod=0
while IFS= read -r fake_line || [[ -n $fake_line ]]; do
    case $fake_line in
        '=head'[0-9]' '*) fake_heading=${fake_line#=head? }; printf '%s\n' "${fake_heading^^}"; fake_in_pod=1 ;;
        =pod*) fake_in_pod=1 ;;
        =cut*) fake_in_pod=0 ;;
        *) if ((fake_in_pod)); then printf '    %s\n' "$fake_line"; fi ;;
    esac
done < "$1" || exit 3
exit 0
