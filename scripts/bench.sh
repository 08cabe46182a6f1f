#!/usr/bin/env bash
# Usage: ./scripts/bench.sh [-h | --help]
#
# Builds the benchmarks in Release (build-bench/, the CMake preset "bench") and prints their figures
# on stdout as the Markdown tables of the README's Performance section; the build and the progress go
# to stderr. It takes about 10 minutes on two cores:
#   - the kiosk list read by our query layer beside the floor program (a bare ODBC array fetch into one
#     flat buffer per column), isql -b and the sqlite3 shell, on SQLite with 100, 10,000 and 1,000,000
#     terminals and on PostgreSQL with 1,000,000, alternately, ROUNDS rounds, with medians of wall time
#     and peak memory;
#   - start-up up to the list on the screen, ours beside its floor program, on a private X display;
#   - paging through the list in the viewer;
#   - the registry file at 100,000 keys, deep keys and a long value.
# First it installs what the tests need with apt-get (through sudo when not run as root). The data
# and a throwaway PostgreSQL cluster live in build-bench/bench-data and go when it ends.
#
# Options:      -h, --help  print this and exit
# Environment:  ROUNDS=N    rounds of each comparison (default 5; start-up runs three times as many)
set -euo pipefail
usage() {
    sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
}
for argument in "$@"; do
    case $argument in
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "bench.sh: unknown argument: $argument" >&2
        usage >&2
        exit 2
        ;;
    esac
done
rounds=${ROUNDS:-5}
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "bench.sh: ROUNDS must be a whole number of at least 1, not \"$rounds\"" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/display-and-record.sh
kiosk_install_packages "${KIOSK_TEST_PACKAGES[@]}"

cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_compare bench_list_floor bench_list_query bench_startup_floor \
    bench_startup_ours bench_paging bench_registry >&2
bin=$root/build-bench/bench
data=$root/build-bench/bench-data
rm -rf "$data" && mkdir -p "$data/run" && chmod 700 "$data/run"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    tests/support/pg-cluster.sh stop "$data/pg" >/dev/null 2>&1 || true
}
trap cleanup EXIT

echo "Preparing the data..." >&2
printf '[SQLite3]\nDriver=libsqlite3odbc.so\n\n[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n' >"$data/odbcinst.ini"
: >"$data/odbc.ini"
for terminals in 100 10000 1000000; do
    sed "s/@TERMINALS@/$terminals/g" bench/library-sqlite.sql | sqlite3 "$data/lib$terminals.db"
    printf '[Lite%s]\nDriver=SQLite3\nDatabase=%s\nNoCreat=1\n\n' "$terminals" "$data/lib$terminals.db" >>"$data/odbc.ini"
    kiosk_write_record "$data/record$terminals.reg" "Lite$terminals"
done
tests/support/pg-cluster.sh start "$data/pg" >&2
pg_port=$(cat "$data/pg/port")
pg_bin=$(printf "%s\n" /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
sed "s/@TERMINALS@/1000000/g" bench/library-postgresql.sql |
    PGPASSWORD=kiosk-pass "$pg_bin/psql" -q -h 127.0.0.1 -p "$pg_port" -U kiosk -d library -v ON_ERROR_STOP=1 >/dev/null
printf '[Pg1000000]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=library\n\n' "$pg_port" >>"$data/odbc.ini"
echo "select zz_user,us_pass,zz_ip from lib_zizhu,lib_user where zz_user=us_code" >"$data/list.sql"
export ODBCSYSINI=$data ODBCINI=$data/odbc.ini XDG_RUNTIME_DIR=$data/run

# Counts as the README writes them, in groups of three digits: 1000000 reads 1,000,000.
grouped() {
    sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'
}
# source_label ENGINE TERMINALS: how every table names a data source, "SQLite, 1,000,000 terminals".
source_label() {
    echo "$1, $(grouped <<<"$2") terminals"
}

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(grep MemTotal /proc/meminfo | awk '{printf "%.0f GiB", $2/1048576}') memory; $rounds rounds, medians."
echo
echo "| data source | program | time | peak memory | ours ÷ this |"
echo "|---|---|---|---|---|"
for terminals in 100 10000 1000000; do
    "$bin/bench_compare" "$(source_label SQLite $terminals)" "$rounds" \
        "ours=exec $bin/bench_list_query Lite$terminals '' ''" \
        "floor=exec $bin/bench_list_floor Lite$terminals '' ''" \
        "isql -b=exec isql -b Lite$terminals < $data/list.sql" \
        "sqlite3 shell=exec sqlite3 $data/lib$terminals.db < $data/list.sql"
done
"$bin/bench_compare" "$(source_label PostgreSQL 1000000)" "$rounds" \
    "ours=exec $bin/bench_list_query Pg1000000 kiosk kiosk-pass" \
    "floor=exec $bin/bench_list_floor Pg1000000 kiosk kiosk-pass" \
    "isql -b=exec isql -b Pg1000000 kiosk kiosk-pass < $data/list.sql"

# Start-up on a private X display.
kiosk_start_xvfb "$data" 1280x1024
xvfb=$kiosk_xvfb_pid
echo
echo "| start-up to the list on the screen | program | time | peak memory | ours ÷ this |"
echo "|---|---|---|---|---|"
for terminals in 100 10000 1000000; do
    "$bin/bench_compare" "$(source_label SQLite $terminals)" "$((rounds * 3))" \
        "ours=exec $bin/bench_startup_ours $data/record$terminals.reg" \
        "floor=exec $bin/bench_startup_floor Lite$terminals '' ''"
done

# bench_paging names its row after the data source it read; the table names it as the others do.
paging() {
    "$bin/bench_paging" "$1" "$2" "$3" 2>/dev/null | sed "s/^| [^|]* |/| $4 |/" | grouped
}
echo
echo "| paging through the list | rows | steps × passes | median step | slowest step | slowest single step |"
echo "|---|---|---|---|---|---|"
paging Lite1000000 '' '' "$(source_label SQLite 1000000)"
paging Pg1000000 kiosk kiosk-pass "$(source_label PostgreSQL 1000000)"

echo
"$bin/bench_registry" | grouped
