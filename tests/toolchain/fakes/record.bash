# Sourced by every stand-in program. It records how the program was run next to the
# program itself ("NAME.args": the arguments, "NAME.env": the environment exactly as
# received, both NUL-separated; "NAME.runs": one line per run with its arguments, so that
# a test can count the runs), then lets a test take over: when "NAME.status" exists,
# the program prints "NAME.stdout" and "NAME.stderr" (when present) and exits with that
# status instead of doing its usual work. When "NAME.misbehave" exists, the program first
# misbehaves as it says, listing the id of every process it starts (its own first) in
# "NAME.pids":
#   sleep        sleeps for a minute
#   ignore-term  the same, with TERM ignored by itself and the sleeper
#   grandchild   leaves a sleeping process behind that holds its output open, then goes on
#   flood        writes to standard output without end
# Only shell builtins and absolute paths are used, since the program runs with a minimal
# environment that may not even hold PATH.
fake_self=$0
printf '%s\0' "$@" > "$fake_self.args"
printf '%s\n' "$*" >> "$fake_self.runs"
while IFS= read -r -d '' fake_entry; do printf '%s\0' "$fake_entry"; done < "/proc/$$/environ" > "$fake_self.env"
if [[ -e $fake_self.misbehave ]]; then
    printf '%s\n' "$$" >> "$fake_self.pids"
    case $(<"$fake_self.misbehave") in
        ignore-term) trap '' TERM ;&
        sleep) /bin/sleep 60 & printf '%s\n' "$!" >> "$fake_self.pids"; wait ;;
        grandchild) /bin/sleep 60 & printf '%s\n' "$!" >> "$fake_self.pids" ;;
        flood) /usr/bin/yes flood ;;
    esac
fi
if [[ -e $fake_self.status ]]; then
    [[ -e $fake_self.stdout ]] && /bin/cat "$fake_self.stdout"
    [[ -e $fake_self.stderr ]] && /bin/cat "$fake_self.stderr" >&2
    exit "$(<"$fake_self.status")"
fi
