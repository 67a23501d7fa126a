#!/bin/bash
# Prints, from CTest's log of the last run, what each failed test said
# last: its failed checks with the lines before them, or the end of its
# output when it has none (a walk, a time limit). CTest prints a failed
# test's output as it ends, somewhere in the middle of a long run; this
# puts it again where a reader of the run's end sees it.
# Usage: failed-checks.sh <build dir>
set -u
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
    function flush(   i, n, from, shown) {
        if (name == "" || passed) return
        print "==== " name " (" result ")"
        n = 0
        for (i = 1; i <= count; ++i) {
            if (lines[i] !~ /^FAIL!/) continue
            from = i - 6 > shown ? i - 6 : shown + 1
            for (; from <= i + 1 && from <= count; ++from) print lines[from]
            shown = i + 1
            if (++n == 5) break
        }
        if (n == 0)
            for (i = count - 24 > 1 ? count - 24 : 1; i <= count; ++i) print lines[i]
    }
    /^[0-9]+\/[0-9]+ Test: / { flush(); name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
                               count = 0; passed = 0; result = ""; inout = 0; next }
    /^Output:$/ { inout = 1; next }
    /^<end of output>$/ { inout = 0; next }
    inout && $0 !~ /^-+$/ { lines[++count] = substr($0, 1, 300); next }
    /^Test Passed\.$/ { passed = 1; next }
    /^Test [A-Z]/ && name != "" && !passed { result = $0; flush(); name = "" }
    END { flush() }
' "$log"
