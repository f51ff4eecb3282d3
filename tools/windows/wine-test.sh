#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest (the build's cross-compiling emulator). Its output
# goes through a file, so the Wine services that a first program starts do not hold ctest's pipe open;
# Wine now and then leaves a program that has finished its tests hanging at exit: once its closing line is
# out it gets a few seconds, then it is ended and judged by its own totals.
out="$(mktemp)"
wine "$@" >"$out" 2>&1 &
pid=$!
# Ended by ctest's time limit: what the program said so far is still shown.
trap 'kill -9 "$pid" 2>/dev/null; cat "$out"; rm -f "$out"; exit 1' TERM INT
ended=""
waited=0
while kill -0 "$pid" 2>/dev/null; do
    # Under heavy load Wine now and then leaves a starting program waiting on its server for good: one that
    # has not begun its tests after a minute and a half is ended, and ctest runs it once more.
    waited=$((waited + 1))
    if [ "$waited" -gt 90 ] && ! grep -q '^\*\*\*\*\*\*\*\*\* Start testing of' "$out"; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid"
        cat "$out"
        rm -f "$out"
        echo "[wine-test] ended: it had not started its tests after 90 s"
        exit 1
    fi
    if grep -q '^\*\*\*\*\*\*\*\*\* Finished testing of' "$out"; then
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$pid" 2>/dev/null || break
            sleep 1
        done
        kill -0 "$pid" 2>/dev/null && kill -9 "$pid" && ended=1
        break
    fi
    sleep 1
done
wait "$pid"
rc=$?
cat "$out"
if [ -n "$ended" ]; then
    grep -qE '^Totals: [0-9]+ passed, 0 failed' "$out" && rc=0 || rc=1
    echo "[wine-test] ended after its last test: Wine did not let it exit"
fi
rm -f "$out"
exit $rc
