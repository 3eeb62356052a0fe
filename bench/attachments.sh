#!/bin/sh
# Attachment benchmark: adding and opening a 100 MB file on both engines, beside cp of the
# same file (wall time and peak memory of whole processes by /usr/bin/time).
# usage: bench/attachments.sh [BUILD_DIR]        (run as root: PostgreSQL runs as postgres)
set -e
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
work=${KX_BENCH_DIR:-/tmp/kxbench}/attachments
rm -rf "$work"
mkdir -p "$work"
head -c 100M /dev/urandom > "$work/file.bin"

measure() {
    label=$1; shift
    sync # what the previous case left for the disk is not written during this one
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
    read -r secs kb < "$work/time.txt"
    printf "| %-40s | %7s s | %6s MB | %s\n" "$label" "$secs" "$((kb / 1024))" "$(cat "$work/out.txt")"
}

printf '| case                                     |    time   |   peak    | the case alone\n'
printf '|------------------------------------------|-----------|-----------|---------------\n'
measure "cp 100 MB" cp "$work/file.bin" "$work/copy.bin"
measure "kx SQLite: add 100 MB" "$bin/bench_attachments" "$work/sqlite" "Provider=SQLite;Data Source=data" add "$work/file.bin"
measure "kx SQLite: open (write out) 100 MB" "$bin/bench_attachments" "$work/sqlite" "Provider=SQLite;Data Source=data" open "$work/out.bin"
cmp "$work/file.bin" "$work/out.bin"
# The engine alone: its own shell stores and writes out the same file (it holds it whole in
# memory, so only its time is a floor), same page size and journal as the program's files.
measure "sqlite3 shell: readfile() 100 MB" sh -c 'exec "$@" >/dev/null' sh sqlite3 "$work/floor.sqlite" "PRAGMA page_size=32768" "PRAGMA journal_mode=WAL" \
    "create table t(filedata blob)" "insert into t values(readfile('$work/file.bin'))"
measure "sqlite3 shell: writefile() 100 MB" sh -c 'exec "$@" >/dev/null' sh sqlite3 "$work/floor.sqlite" "select writefile('$work/floor.bin', filedata) from t"
cmp "$work/file.bin" "$work/floor.bin"

pgbin=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
pgdata=$work/pg
mkdir -p "$pgdata"
chown postgres "$pgdata"
runuser -u postgres -- "$pgbin/initdb" -A trust -D "$pgdata/data" >/dev/null
port=54987
runuser -u postgres -- "$pgbin/pg_ctl" -D "$pgdata/data" -o "-p $port -k $pgdata -c listen_addresses=127.0.0.1" -w start >/dev/null
trap 'runuser -u postgres -- "$pgbin/pg_ctl" -D "$pgdata/data" -m fast stop >/dev/null' EXIT
pg="Provider=PostgreSQL;Data Source=127.0.0.1;Port=$port;User ID=postgres"
measure "kx PostgreSQL: add 100 MB" "$bin/bench_attachments" "$work/pghome" "$pg" add "$work/file.bin"
rm -f "$work/out.bin"
measure "kx PostgreSQL: open (write out) 100 MB" "$bin/bench_attachments" "$work/pghome" "$pg" open "$work/out.bin"
cmp "$work/file.bin" "$work/out.bin"
# The server alone: it reads the file itself (no client, no network) into a column stored as
# the program's, and psql writes the value out through a binary COPY.
chmod 755 "$work"
psql="psql -q -h 127.0.0.1 -p $port -U postgres -d postgres"
$psql -c "create table floor(filedata bytea)" -c "alter table floor alter column filedata set storage external"
measure "server alone: pg_read_binary_file 100 MB" $psql -c "insert into floor select pg_read_binary_file('$work/file.bin')"
measure "psql: \\copy (select …) to a file, 100 MB" $psql -c "\\copy (select filedata from floor) to '$work/floor.copy' (format binary)"
