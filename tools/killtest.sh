#!/usr/bin/env bash
# Crash campaign: starts the headless driver on a data folder, kills it with SIGKILL at a random moment,
# starts again and checks that what was committed survived whole (tools/killtest/killdriver.cpp).
#   tools/killtest.sh [BUILD_DIR] [KILLS_PER_KIND]       (KINDS="seed restore" picks kinds)
set -uo pipefail
build="${1:-build}"
kills="${2:-12}"
driver="$build/bin/killdriver"
[ -x "$driver" ] || { echo "build $driver first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Random delay in seconds between $1 and $2 milliseconds.
pause() { awk -v lo="$1" -v hi="$2" -v r="$RANDOM" 'BEGIN { printf "%.3f", (lo + (hi - lo) * r / 32767) / 1000 }'; }

total_fail=0
for kind in ${KINDS:-seed import bulk members actions orders money backup autobackup restore settle export workbook bills migration month topups bookings desk linerefunds formsave}; do
    ok=0; fail=0; killed=0; finished=0; strays=0; states=""
    folder="$work/$kind"
    [ "$kind" = seed ] || "$driver" prepare "$folder" >/dev/null
    for i in $(seq 1 "$kills"); do
        if [ "$kind" = seed ]; then
            rm -rf "$folder"; mkdir -p "$folder"
            delay=$(pause 20 900)
        else
            delay=$(pause 200 2500)
        fi
        "$driver" "$kind" "$folder" >"$work/run.log" 2>/dev/null &
        pid=$!
        sleep "$delay"
        if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
        wait "$pid" 2>/dev/null
        steps=$(grep -c . "$work/run.log")
        if [ "$kind" = seed ]; then
            # What the kill left, read without changing it: no file, set up only, or seeded.
            db="$folder/data/velmar.db"
            if [ ! -s "$db" ]; then state=none
            elif [ "$(sqlite3 "file:$db?mode=ro" "SELECT COUNT(*) FROM sqlite_master WHERE name='sys_config'" 2>/dev/null)" != 1 ]; then state=empty
            elif [ -n "$(sqlite3 "file:$db?mode=ro" "SELECT f_val FROM sys_config WHERE f_key='seed_v1'" 2>/dev/null)" ]; then state=seeded
            else state=set-up-not-seeded
            fi
            states="$states $state"
        fi
        # Half-written copies the kill left; the next start must remove them.
        strays=$((strays + $(find "$folder" -name '*.partial*' -o -name '*.restore*' | wc -l)))
        result=$("$driver" check "$kind" "$folder" 2>/dev/null | tail -1)
        case "$result" in
        OK*) ok=$((ok + 1)) ;;
        *) fail=$((fail + 1)); echo "  $kind kill $i after ${delay}s ($steps steps): $result" ;;
        esac
        last="$result"
    done
    total_fail=$((total_fail + fail))
    [ -n "$states" ] && echo "$kind: state at each kill:$(echo $states | tr ' ' '\n' | sort | uniq -c | awk '{printf " %s %s", $1, $2}')"
    echo "$kind: $kills runs, $killed killed mid-run, $finished finished first, $ok survived whole, $fail lost data, $strays stray work files left by kills (removed at the next start); last check: $last"
done
exit $((total_fail > 0))
