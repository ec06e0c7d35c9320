# Waits for what a script can observe (a window, a pixel, a file, a process), never for a fixed
# time. Source it once `fail` is defined.

# wait_for DESCRIPTION COMMAND...: runs COMMAND until it succeeds. Past the deadline
# ($QM_E2E_WAIT seconds, 60 unless set: a sanitized build is several times slower) the script
# fails, saying what it waited for.
wait_for() {
    local what=$1 deadline=$((SECONDS + ${QM_E2E_WAIT:-60}))
    shift
    until "$@"; do
        (( SECONDS < deadline )) || fail "waited ${QM_E2E_WAIT:-60} s for $what"
        sleep 0.1
    done
}

# The process has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }
