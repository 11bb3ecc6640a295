# Sourced by the test scripts: runs a program with no standard input and a time limit of its own.
#   limited SECONDS NAME WHAT PROGRAM [ARGUMENT...]
# One that runs past its limit is killed with what it started (by signal, then for good 5 s later), its standard
# error says which program ran past it and what it was waiting for, and the status is 124; otherwise the status is
# the program's own.
limited() {
    local seconds=$1 name=$2 what=$3
    shift 3
    local status=0
    timeout --kill-after=5 "$seconds" "$@" </dev/null || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "$name ran past its time limit of $seconds s waiting for $what" >&2
        return 124
    fi
    return "$status"
}
