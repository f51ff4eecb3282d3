#!/usr/bin/env bash
# Faults of several terminals on one PostgreSQL shop: terminals killed with SIGKILL mid-checkout, the server
# restarted during checkouts, and two terminals doing random desk work at once. After each, every bill, payment and
# ledger is whole, no number is taken twice, and every checkout a terminal was told was done is paid on the server.
# The terminals are build/tests/test_terminals run as `--terminal`. It starts a throwaway cluster of its own (a
# temporary folder, a local socket, run as the postgres user, stopped at the end).
#   tools/terminalfaults.sh [BUILD_DIR] [KILLS] [STEPS]      (PORT=5488 by default)
set -uo pipefail
build="${1:-build}"
kills="${2:-8}"
steps="${3:-1000}"
port="${PORT:-5488}"
terminal="$build/tests/test_terminals"
[ -x "$terminal" ] || { echo "build $terminal first" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_postgres() {
    if [ "$(id -un)" = postgres ]; then "$@"
    elif [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"
    else sudo -u postgres "$@"; fi
}
cluster=$(mktemp -d)
chmod 755 "$cluster"
[ "$(id -u)" -eq 0 ] && chown postgres "$cluster"
work=$(mktemp -d)
as_postgres "$bin/initdb" -D "$cluster/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >/dev/null
start() { as_postgres "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/log" -w -o "-k $cluster -c listen_addresses='' -p $port" start >/dev/null; }
stop() { as_postgres "$bin/pg_ctl" -D "$cluster/data" -m fast stop >/dev/null 2>&1 || true; rm -rf "$cluster" "$work"; }
trap stop EXIT
start
export QT_QPA_PLATFORM=offscreen
sql() { as_postgres "$bin/psql" -h "$cluster" -p "$port" -d "$1" -tAc "$2"; }
pause() { awk -v lo="$1" -v hi="$2" -v r="$RANDOM" 'BEGIN { printf "%.3f", (lo + (hi - lo) * r / 32767) / 1000 }'; }
failed=0

# A fresh shop database with the small shop and `bills` open bills.
shop() {
    sql postgres "CREATE DATABASE $1" >/dev/null
    addr="host=$cluster port=$port dbname=$1 user=postgres"
    "$terminal" --terminal "$addr" shop >/dev/null 2>&1
    [ "$2" -gt 0 ] && "$terminal" --terminal "$addr" bills "$2" >/dev/null 2>&1
}
# Whole, and every checkout told done is paid there.
check() {
    local db=$1 told=$2 faults missing twice=0
    faults=$("$terminal" --terminal "host=$cluster port=$port dbname=$db user=postgres" check 2>/dev/null | grep '^fault' || true)
    missing=0
    for id in $(grep -ho '^paid [0-9]*' $told 2>/dev/null | cut -d' ' -f2); do
        [ "$(sql "$db" "SELECT f_status FROM m_orders WHERE id=$id")" = 已结账 ] || missing=$((missing + 1))
    done
    paid=$(sql "$db" "SELECT COUNT(*) FROM m_orders WHERE f_status='已结账'")
    # Where terminals only check out, a bill has one payment at most.
    [ "${3:-}" = once ] && twice=$(sql "$db" "SELECT COUNT(*) FROM (SELECT f_order_id FROM m_cashflow WHERE f_order_id IS NOT NULL GROUP BY f_order_id HAVING COUNT(*)>1) t")
    if [ -n "$faults" ] || [ "$missing" -ne 0 ] || [ "$twice" -ne 0 ]; then
        failed=1; echo "  FAULT in $db: told-paid-but-not-stored=$missing paid-twice=$twice"; echo "$faults" | head -5
    fi
    echo "  $db: $(sql "$db" "SELECT COUNT(*) FROM m_orders") bills, $paid paid, $(grep -ho '^paid' $told 2>/dev/null | wc -l) told paid, whole=$([ -z "$faults" ] && echo yes || echo NO)"
}

echo "kill -9 of a terminal mid-checkout ($kills times)"
shop killpay 2000
for i in $(seq 1 "$kills"); do
    "$terminal" --terminal "host=$cluster port=$port dbname=killpay user=postgres" pay >"$work/kill$i.log" 2>/dev/null &
    pid=$!
    sleep "$(pause 1000 4000)"
    kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
done
check killpay "$work/kill*.log" once

echo "server restarted during two terminals' checkouts"
shop restart 2000
for t in 1 2; do
    "$terminal" --terminal "host=$cluster port=$port dbname=restart user=postgres" pay >"$work/restart$t.log" 2>/dev/null &
    eval "pid$t=$!"
done
sleep "$(pause 4000 7000)"
as_postgres "$bin/pg_ctl" -D "$cluster/data" -m fast stop >/dev/null
sleep 1
start
wait "$pid1"; exit1=$?
wait "$pid2"; exit2=$?
echo "  terminals ended with $exit1 and $exit2, last lines: $(tail -1 "$work/restart1.log") / $(tail -1 "$work/restart2.log")"
echo "  lost-link messages told: $(cat "$work"/restart*.log | grep -c '连接')"
check restart "$work/restart*.log" once

echo "two terminals x $steps random desk operations at once"
shop random 5
for t in 1 2; do
    "$terminal" --terminal "host=$cluster port=$port dbname=random user=postgres" desk "$steps" "$t$RANDOM" >"$work/random$t.log" 2>/dev/null &
    eval "pid$t=$!"
done
wait "$pid1" "$pid2"
echo "  bills: $(sql random "SELECT COUNT(*) FROM m_orders"), busy answers: $(cat "$work"/random*.log | grep -c busy)"
check random "/dev/null"

[ "$failed" -eq 0 ] && echo "all whole" || echo "FAULTS FOUND"
exit "$failed"
