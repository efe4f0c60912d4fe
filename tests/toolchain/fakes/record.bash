# Sourced by every stand-in program. It records how the program was run next to the
# program itself ("NAME.args": the arguments, "NAME.env": the environment exactly as
# received, both NUL-separated; "NAME.runs": one line per run with its arguments, so that
# a test can count the runs), then lets a test take over: when "NAME.status" exists,
# the program prints "NAME.stdout" and "NAME.stderr" (when present) and exits with that
# status instead of doing its usual work. Only shell builtins and absolute paths are used,
# since the program runs with a minimal environment that may not even hold PATH.
fake_self=$0
printf '%s\0' "$@" > "$fake_self.args"
printf '%s\n' "$*" >> "$fake_self.runs"
while IFS= read -r -d '' fake_entry; do printf '%s\0' "$fake_entry"; done < "/proc/$$/environ" > "$fake_self.env"
if [[ -e $fake_self.status ]]; then
    [[ -e $fake_self.stdout ]] && /bin/cat "$fake_self.stdout"
    [[ -e $fake_self.stderr ]] && /bin/cat "$fake_self.stderr" >&2
    exit "$(<"$fake_self.status")"
fi
