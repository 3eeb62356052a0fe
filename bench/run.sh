#!/bin/sh
# The device list's speed goals, each beside its anchor (the sqlite3 shell, or psql) on the same
# database and statement, as whole processes.
# usage: bench/run.sh [BUILD_DIR] [--big] [--pg] [--runs N] [--classic]
#   --big      adds the 1 000 000-device list (generating it takes about a minute)
#   --pg       adds the PostgreSQL exports (a throwaway server in $KX_BENCH_DIR/pg) and import
#   --runs N   paired runs per row (default 3); medians are printed, and the ratio's range
#   --classic  also prints the older table on the generator's narrow dates
# Databases are generated once into $KX_BENCH_DIR (default /tmp/kxbench) and reused: the goal
# table runs on `bench_generate --spread` data (dates 2008-2028, about 9 000 distinct values).
set -e
build=build
big=
pg=
runs=3
classic=
while [ $# -gt 0 ]; do
    case $1 in
    --big) big=1 ;;
    --pg) pg=1 ;;
    --classic) classic=1 ;;
    --runs) shift; runs=$1 ;;
    *) build=$1 ;;
    esac
    shift
done
work=${KX_BENCH_DIR:-/tmp/kxbench}
bin=$build/bin
export QT_QPA_PLATFORM=offscreen
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed for the comparison" >&2; exit 1; }
mkdir -p "$work"

# once COMMAND...: wall seconds (to the microsecond: /usr/bin/time's own wall figure has 10 ms
# steps, which made every 10 000-device ratio 0.00×), peak KB and processor seconds (user +
# system, 10 ms steps) of one run, output discarded
once() {
    start=$(date +%s%N)
    /usr/bin/time -f "%M %U %S" -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.3f", (e - s) / 1e9}') $(tail -1 "$work/time.txt" | awk '{printf "%s %.2f", $1, $2 + $3}')"
}
# own_ms: the step time the bench printed last ("..., the sort alone N ms")
own_ms() { sed -n 's/.* alone \([0-9.]*\) ms.*/\1/p' "$work/out.txt"; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# pair LABEL N GOAL 'KX COMMAND' 'ANCHOR COMMAND' [own]: runs both in turn $runs times and prints
# the medians, the peak memory and the ratio (median, min-max). With "own" the program's figure
# is its own step timer instead of the whole process.
pair() {
    label=$1 n=$2 goal=$3 kx=$4 anchor=$5 own=$6
    : >"$work/kx.txt"; : >"$work/anchor.txt"; : >"$work/ratio.txt"; : >"$work/mem.txt"; : >"$work/cpu.txt"
    i=0
    while [ $i -lt "$runs" ]; do
        set -- $(once sh -c "$kx")
        k=$1; mem=$2; cpu=$3
        [ "$own" = own ] && k=$(echo "$(own_ms)" | awk '{printf "%.4f", $1 / 1000}')
        set -- $(once sh -c "$anchor")
        a=$1
        echo "$k" >>"$work/kx.txt"; echo "$a" >>"$work/anchor.txt"; echo "$mem" >>"$work/mem.txt"; echo "$cpu" >>"$work/cpu.txt"
        awk -v k="$k" -v a="$a" 'BEGIN {printf "%.2f\n", (a > 0 ? k / a : 0)}' >>"$work/ratio.txt"
        i=$((i + 1))
    done
    printf '| %-52s | %9s | %8s s | %7s s | %8s s | %5s MB | %5s× (%s–%s) | %-8s |\n' "$label" "$n" \
        "$(median <"$work/kx.txt")" "$(median <"$work/cpu.txt")" "$(median <"$work/anchor.txt")" "$(($(median <"$work/mem.txt") / 1024))" \
        "$(median <"$work/ratio.txt")" "$(sort -n "$work/ratio.txt" | head -1)" "$(sort -n "$work/ratio.txt" | tail -1)" "$goal"
}

sizes="10000 100000"
[ -n "$big" ] && sizes="$sizes 1000000"
# Every kx and anchor figure is the wall time of a whole process (start-up included) unless
# the measure says "alone"; kx cpu is the program's own processor time (user + system).
table_head() {
    printf '\nload average at %s: %s\n' "$(date -u +%H:%M:%SZ)" "$(cut -d' ' -f1-3 /proc/loadavg)"
    printf '| %-52s | %9s | %10s | %9s | %10s | %8s | %-18s | %-8s |\n' measure devices "kx wall" "kx cpu" "anchor wall" \
        "kx peak" "ratio of walls" goal
    printf '|------------------------------------------------------|-----------|------------|-----------|-------------|----------|--------------------|----------|\n'
}
table_head
for n in $sizes; do
    home=$work/s$n
    db=$home/data/kx1.sqlite
    [ -f "$db" ] || "$bin/bench_generate" "$home" "$n" --spread >&2
    default=$("$bin/bench_devicelist" "$home" sql 2>/dev/null | sed -n 1p)
    unordered=$(echo "$default" | sed 's/ order by .*//')
    columns=$("$bin/bench_devicelist" "$home" columns 2>/dev/null)
    dl="$bin/bench_devicelist $home"
    pair "CSV export, default list (same columns)" "$n" "≤ 1.3×" "$dl csvlist" \
        "sqlite3 -csv -header $db 'select $columns from ($default)' >/dev/null"
    pair "XML export, all rows (vs sqlite3 -csv)" "$n" "≤ 1.8×" "$dl xml" \
        "sqlite3 -csv -header $db 'select * from devices order by devicenumber DESC' >/dev/null"
    pair "open default list + first screen" "$n" "≤ 2×" "$dl open" \
        "sqlite3 $db 'select count(*) from ($unordered); $default limit 60' >/dev/null"
    pair "the same, with the count that follows" "$n" "–" "$dl opencount" \
        "sqlite3 $db 'select count(*) from ($unordered); $default limit 60' >/dev/null"
    pair "sort by a title (the sort alone vs whole anchor)" "$n" "≤ 1.5×" "$dl sort" \
        "sqlite3 $db 'select count(*) from ($unordered); $unordered order by owner limit 60' >/dev/null" own
done

# The address book on 100 000 contacts (added once to the 100 000-device database).
n=100000
home=$work/s$n
db=$home/data/kx1.sqlite
if [ -f "$db" ]; then
    [ "$(sqlite3 "$db" 'select count(*) from contacts')" -ge "$n" ] || "$bin/bench_contactlist" "$home" fill "$n" >&2
    contacts=$("$bin/bench_contactlist" "$home" sql 2>/dev/null)
    pair "address book open + first screen" "$n" "≤ 2×" "$bin/bench_contactlist $home open" \
        "sqlite3 $db 'select count(*) from ($contacts); $contacts limit 60' >/dev/null"
fi

# The report against the CSV export of the same 10 000 devices, both whole processes.
pair "report PDF (vs the CSV export of the same devices)" 10000 "≤ 4×" "$bin/bench_report $work/s10000 pdf" \
    "$bin/bench_report $work/s10000 csv"

printf '\nmemory: the kx peak column above, 1M against 10k (goal ≤ 1.2×).\n'

# The import of 100 000 lines beside the engine's own loader, timed inside bench_import (wall
# and processor time; on PostgreSQL the server's processor time counts on both sides).
printf '\nload average at %s: %s\n' "$(date -u +%H:%M:%SZ)" "$(cut -d' ' -f1-3 /proc/loadavg)"
"$bin/bench_import" "$work/import100000.csv" 100000 sqlite
[ -n "$pg" ] && "$bin/bench_import" "$work/import100000.csv" 100000 postgresql

# Start-up: the program itself on a virtual screen, from the process's start to the device list
# painted with its first rows (KX_QUIT_AFTER_FIRST_PAINT makes it print that time and end).
# The program's own figure, the whole process's wall and processor time; no anchor.
if command -v xvfb-run >/dev/null; then
    printf '\n| %-44s | %9s | %9s | %9s | %9s | %8s | %-8s |\n' measure devices "first paint" "process" "cpu" "peak" goal
    printf '|----------------------------------------------|-----------|-------------|-----------|-----------|----------|----------|\n'
    for n in $sizes; do
        home=$work/s$n
        : >"$work/startup.txt"
        xvfb-run -a -s "-screen 0 1400x900x24" sh -c "i=0; while [ \$i -lt $runs ]; do
            KX_QUIT_AFTER_FIRST_PAINT=1 QT_QPA_PLATFORM=xcb /usr/bin/time -f 'process %e %U %S %M' \
                $bin/kx --home $home 2>&1 | grep -a '^first paint\|^process' | tr '\n' ' ' >>$work/startup.txt
            echo >>$work/startup.txt; i=\$((i + 1)); done" >/dev/null 2>&1
        own=$(awk '{print $3}' "$work/startup.txt" | median)
        wall=$(awk '{print $6}' "$work/startup.txt" | median)
        cpu=$(awk '{printf "%.2f\n", $7 + $8}' "$work/startup.txt" | median)
        mem=$(awk '{print $9}' "$work/startup.txt" | median)
        printf '| %-44s | %9s | %8s ms | %7s s | %7s s | %5s MB | %-8s |\n' "start-up to the list painted (Xvfb)" "$n" \
            "$own" "$wall" "$cpu" "$((mem / 1024))" "≤ 1.5 s"
    done
fi

if [ -n "$pg" ]; then
    pgbin=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
    pgdir=$work/pg
    port=${KX_BENCH_PG_PORT:-55432}
    as="runuser -u postgres --"
    [ "$(id -u)" = 0 ] || as=
    if [ ! -d "$pgdir/data" ]; then
        mkdir -p "$pgdir"; [ -n "$as" ] && chown postgres:postgres "$pgdir"
        $as "$pgbin/initdb" -A trust -E UTF8 --locale=C.UTF-8 -D "$pgdir/data" >/dev/null
    fi
    $as "$pgbin/pg_ctl" -D "$pgdir/data" -o "-p $port -k $pgdir -c listen_addresses=127.0.0.1 -c fsync=off" \
        -l "$pgdir/log" -w start >/dev/null
    trap '$as "$pgbin/pg_ctl" -D "$pgdir/data" -m fast stop >/dev/null' EXIT
    psql="psql -h 127.0.0.1 -p $port -U postgres -X -q"
    pgsizes=100000
    [ -n "$big" ] && pgsizes="$pgsizes 1000000"
    table_head
    for n in $pgsizes; do
        # One database per size: kx1 (100 000, as before) and kx1m.
        name=kx1; [ "$n" = 1000000 ] && name=kx1m
        if ! $psql -d $name -c 'select 1' >/dev/null 2>&1; then
            $psql -d postgres -c "create database $name" >/dev/null
            $psql -d $name -f resources/shipped/sql/postgresql/kx.sql >/dev/null
            sqlite3 -csv "$work/s$n/data/kx1.sqlite" 'select * from devices' |
                $psql -d $name -c '\copy devices from stdin csv' >/dev/null
            $psql -d $name -c 'analyze' >/dev/null
        fi
        export KX_BENCH_CONNECTION="Provider=PostgreSQL;Data Source=127.0.0.1;Port=$port;User ID=postgres;Initial Catalog=$name"
        home=$work/s$n
        default=$("$bin/bench_devicelist" "$home" sql 2>/dev/null | sed -n 1p)
        columns=$("$bin/bench_devicelist" "$home" columns 2>/dev/null)
        dl="$bin/bench_devicelist $home"
        pair "PostgreSQL CSV export, default list" "$n" "≤ 1.3×" "$dl csvlist" \
            "$psql -d $name -c '\\copy (select $columns from ($default) kx) to /dev/null csv header'"
        pair "PostgreSQL XML export, default list" "$n" "≤ 1.5×" "$dl xmllist" \
            "$psql -d $name -c '\\copy ($default) to /dev/null csv header'"
    done
    unset KX_BENCH_CONNECTION
fi

if [ -n "$classic" ]; then
    printf '\n| devices   | case (generator without --spread)            |    time   |   peak     |\n'
    printf '|-----------|----------------------------------------------|-----------|------------|\n'
    for n in 10000 100000; do
        home=$work/h$n
        db=$home/data/kx1.sqlite
        [ -f "$db" ] || "$bin/bench_generate" "$home" "$n" >&2
        for c in open search csv xml end refresh; do
            set -- $(once "$bin/bench_devicelist" "$home" $c)
            printf '| %-9s | kx: %-40s | %7s s | %7s MB |\n' "$n" "$c" "$1" "$(($2 / 1024))"
        done
    done
fi
