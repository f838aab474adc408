#!/bin/sh
# The line make test ends with, whether the tests passed or not: how many
# passed, failed and were skipped, from ctest's log of the run, and each
# reason for a skip once, with the tests it covers, from the list that the
# skipped tests add themselves to with why (a test there is named as its
# program names it: Saver.X stands for Portable.Saver.X too). A test that
# ctest reports skipped and that gave no reason is named under that.
#   tests/scripts/summary.sh CTESTLOG SKIPPED
[ -f "$2" ] && skipped=$2 || skipped=/dev/null
awk -v ctestlog="$1" '
FILENAME != ctestlog {
    at = index($0, " (")
    if (at) why[substr($0, 1, at - 1)] = substr($0, at + 2, length($0) - at - 2)
    next
}
match($0, /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: +/) {
    rest = substr($0, RLENGTH + 1)
    name = rest
    sub(/ .*/, "", name)
    if (rest ~ /\*\*\*Skipped/) skip[++skips] = name
    else if (rest ~ / Passed /) passed++
    else failed++
}
END {
    for (i = 1; i <= skips; i++) {
        name = skip[i]
        for (known = name; !(known in why) && index(known, ".");) sub(/^[^.]*\./, "", known)
        reason = known in why ? why[known] : "no reason given"
        if (reason in tests) tests[reason] = tests[reason] ", " name
        else { order[++reasons] = reason; tests[reason] = name }
    }
    line = "make test: " passed + 0 " passed, " failed + 0 " failed, " skips + 0 " skipped"
    for (i = 1; i <= reasons; i++)
        line = line (i == 1 ? ": " : "; ") order[i] " (" tests[order[i]] ")"
    print line
}' "$1" "$skipped"
