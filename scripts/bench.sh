#!/usr/bin/env bash
# Usage: ./scripts/bench.sh [-h | --help]
#
# Builds the benchmarks and the program in Release (build-bench/, the CMake preset "bench") and prints
# their figures on stdout as the Markdown tables of the README's Performance section; the build and
# the progress go to stderr. It takes about 10 minutes on two cores. On SQLite, PostgreSQL and
# MariaDB (throwaway servers on 127.0.0.1):
#   - the list at 1,000,000 terminals: the whole program timed from outside on a private X display
#     (bench_screen_timer: started, the access code typed and 验证 pressed, until the grid is painted)
#     beside its floor, our query layer alone, the time floor (every row fetched, nothing kept), the
#     memory floor (every value kept as compactly as a grid could use it), isql -b with its output to
#     /dev/null and, on SQLite, the sqlite3 shell likewise; on SQLite also with StepAPI=1;
#   - start-up to the grid painted at 100 and 10,000 terminals, the program beside its floor;
#   - one value of 4 MiB among 100 terminals, beside the 100 terminals alone (SQLite, PostgreSQL);
#   - paging through 1,000,000 terminals in the viewer on the X display;
#   - the registry file at 100,000 keys, deep keys and a long value;
#   - the goals, met or missed, from those figures.
# Every comparison runs in paired rounds after a warm-up round, each round in another order, and gives
# medians, the range of the per-round ratios and the load average before and after.
# First it installs what it needs with apt-get (through sudo when not run as root). The data, the
# servers and the X display live in build-bench/bench-data and go when it ends.
#
# Options:      -h, --help  print this and exit
# Environment:  ROUNDS=N    rounds of each comparison (default 7, at least 7; start-up runs three
#                           times as many)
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
rounds=${ROUNDS:-7}
if ! [[ $rounds =~ ^[0-9]+$ ]] || [ "$rounds" -lt 7 ]; then
    echo "bench.sh: ROUNDS must be a whole number of at least 7, not \"$rounds\"" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/display-and-record.sh
kiosk_install_packages "${KIOSK_TEST_PACKAGES[@]}" libxcb-damage0-dev libxcb-xtest0-dev

cmake --preset bench >/dev/null
cmake --build --preset bench --target kiosk-accounts bench_compare bench_screen_timer bench_statement \
    bench_list_floor bench_list_query bench_startup_floor bench_paging bench_registry >&2
bin=$root/build-bench/bench
program=$root/build-bench/app/kiosk-accounts
record=$(sed -n 's/^REGISTRY_HIVE_FILE:[A-Z]*=//p' build-bench/CMakeCache.txt)
data=$root/build-bench/bench-data
results=$data/results.tsv
rm -rf "$data" && mkdir -p "$data/run" "$(dirname "$record")" && chmod 700 "$data/run"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    tests/support/pg-cluster.sh stop "$data/pg" >/dev/null 2>&1 || true
    tests/support/mariadb-server.sh stop "$data/mariadb" >/dev/null 2>&1 || true
    rm -f "$record"
}
trap cleanup EXIT

# Counts as the README writes them, in groups of three digits: 1000000 reads 1,000,000.
grouped() {
    sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'
}
# The digit code of the connection record: for each byte, its four base-4 digits as 0, 3, 4 and 7.
credential_code() {
    local digits=(0 3 4 7) code="" byte i shift
    for ((i = 0; i < ${#1}; i++)); do
        printf -v byte '%d' "'${1:i:1}"
        for shift in 6 4 2 0; do code+=${digits[(byte >> shift) & 3]}; done
    done
    echo "$code"
}
# use_source DATA_SOURCE: the program's record names the data source, with its login.
use_source() {
    local user="" password=""
    [[ $1 == Lite* ]] || { user=kiosk password=kiosk-pass; }
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n"ODBCNAME"="%s"\r\n"USERNAME"="%s"\r\n"PASSWORD"="%s"\r\n\r\n' \
        "$1" "$(credential_code "$user")" "$(credential_code "$password")" >"$record"
}
# login DATA_SOURCE: the user and password on a command line, quoted.
login() {
    [[ $1 == Lite* ]] && echo "'' ''" || echo "kiosk kiosk-pass"
}
# The text form the program asks each driver for (platform/database/DataSet.cpp): narrow from the
# SQLite driver, which keeps UTF-8, wide from the others. The floors ask for the same.
text_form() {
    [[ $1 == Lite* ]] && echo narrow || echo wide
}
# The engine a data source is on, as the tables name it.
engine() {
    case $1 in
    Lite*Step) echo "SQLite with StepAPI=1" ;;
    Lite*) echo SQLite ;;
    Pg*) echo PostgreSQL ;;
    My*) echo MariaDB ;;
    esac
}
# source_label DATA_SOURCE TERMINALS: how every table names a data source, "SQLite, 1,000,000 terminals".
source_label() {
    echo "$(engine "$1"), $(grouped <<<"$2") terminals"
}

echo "Preparing the data..." >&2
printf '[SQLite3]\nDriver=libsqlite3odbc.so\n\n[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n\n[MariaDB Unicode]\nDriver=libmaodbc.so\n' \
    >"$data/odbcinst.ini"
: >"$data/odbc.ini"
"$bin/bench_statement" >"$data/list.sql"
# One 4 MiB value, the first terminal's address, among 100 terminals ("long"). SQLite keeps it in its
# char(24) column as it is; PostgreSQL's column becomes text, which its data source describes as a
# character column (TextAsLongVarchar=0), since the program reads no memo columns. MariaDB has no
# character column that holds 4 MiB (its longer text is a memo), so it has no such run.
long_value_sqlite="substr(replace(hex(zeroblob(2097152)), '0', 'x'), 1, 4194304)"
long_value_postgresql="repeat('x', 4194304)"
for terminals in 100 10000 1000000 long; do
    rows=${terminals/long/100}
    sed "s/@TERMINALS@/$rows/g" bench/library-sqlite.sql | sqlite3 "$data/lib$terminals.db"
    printf '[Lite%s]\nDriver=SQLite3\nDatabase=%s\nNoCreat=1\n\n' "$terminals" "$data/lib$terminals.db" >>"$data/odbc.ini"
done
sqlite3 "$data/liblong.db" "update lib_zizhu set zz_ip = $long_value_sqlite where zz_user = '000000'"
printf '[Lite1000000Step]\nDriver=SQLite3\nDatabase=%s\nNoCreat=1\nStepAPI=1\n\n' "$data/lib1000000.db" >>"$data/odbc.ini"

tests/support/pg-cluster.sh start "$data/pg" >&2
pg_port=$(cat "$data/pg/port")
pg_bin=$(printf "%s\n" /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pg_socket=$(cat "$data/pg/data")
tests/support/mariadb-server.sh start "$data/mariadb" >&2
my_port=$(cat "$data/mariadb/port")
my_socket=$(cat "$data/mariadb/data")/server.sock
as_postgres() { PGPASSWORD=kiosk-pass "$pg_bin/psql" -q -h 127.0.0.1 -p "$pg_port" -U kiosk -v ON_ERROR_STOP=1 "$@" >/dev/null; }
as_mariadb() { mariadb --no-defaults --socket="$my_socket" -u root "$@"; }
for terminals in 100 10000 1000000 long; do
    rows=${terminals/long/100}
    text_as_memo=""
    [ "$terminals" = long ] && text_as_memo="TextAsLongVarchar=0\n"
    "$pg_bin/psql" -q -h "$pg_socket" -p "$pg_port" -U postgres -c "create database library$terminals owner kiosk" >/dev/null
    sed "s/@TERMINALS@/$rows/g" bench/library-postgresql.sql | as_postgres -d "library$terminals"
    printf '[Pg%s]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=library%s\n%b\n' \
        "$terminals" "$pg_port" "$terminals" "$text_as_memo" >>"$data/odbc.ini"
    [ "$terminals" = long ] && continue
    as_mariadb -e "create database library$terminals character set utf8mb4;
        grant all on library$terminals.* to 'kiosk'@'127.0.0.1';"
    sed "s/@TERMINALS@/$rows/g" bench/library-mariadb.sql | as_mariadb "library$terminals"
    printf '[My%s]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=%s\nDatabase=library%s\nCharset=utf8mb4\n\n' \
        "$terminals" "$my_port" "$terminals" >>"$data/odbc.ini"
done
as_postgres -d librarylong -c "alter table lib_zizhu alter column zz_ip type text" \
    -c "update lib_zizhu set zz_ip = $long_value_postgresql where zz_user = '000000'"
export ODBCSYSINI=$data ODBCINI=$data/odbc.ini XDG_RUNTIME_DIR=$data/run
kiosk_start_xvfb "$data" 1280x1024
xvfb=$kiosk_xvfb_pid

# The program and its floor, timed from outside as a person sees them.
ours_on_screen() {
    echo "exec $bin/bench_screen_timer qz $program"
}
floor_on_screen() {
    echo "exec $bin/bench_screen_timer qz $bin/bench_startup_floor $(text_form "$1") $1 $(login "$1")"
}
compare() {
    "$bin/bench_compare" --results "$results" "$@"
}

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(grep MemTotal /proc/meminfo | awk '{printf "%.0f GiB", $2/1048576}') memory; $rounds rounds after a warm-up, medians; ratios are the median (min–max) of the rounds' own."
echo
echo "| the list | program | time | peak memory | ours ÷ this | load, start → end |"
echo "|---|---|---|---|---|---|"
for source in Lite1000000 Lite1000000Step Pg1000000 My1000000; do
    use_source "$source"
    peers=("isql -b=exec isql -b $source $(login "$source") <$data/list.sql >/dev/null")
    [ "$source" = Lite1000000 ] && peers+=("sqlite3 shell=exec sqlite3 $data/lib1000000.db <$data/list.sql >/dev/null")
    compare "$(source_label "$source" 1000000)" "$rounds" \
        "ours, to the grid painted=$(ours_on_screen)" \
        "floor, to the grid painted=$(floor_on_screen "$source")" \
        "ours, the query layer alone=exec $bin/bench_list_query $source $(login "$source")" \
        "time floor=exec $bin/bench_list_floor time $(text_form "$source") $source $(login "$source")" \
        "memory floor=exec $bin/bench_list_floor memory $(text_form "$source") $source $(login "$source")" \
        "${peers[@]}"
done

echo
echo "| start-up to the grid painted | program | splash painted | viewer mapped | grid painted | peak memory | ours ÷ this | load, start → end |"
echo "|---|---|---|---|---|---|---|---|"
for source in Lite100 Lite10000 Pg100 Pg10000 My100 My10000; do
    use_source "$source"
    compare --marks splash,viewer "$(source_label "$source" "${source//[^0-9]/}")" "$((rounds * 3))" \
        "ours=$(ours_on_screen)" "floor=$(floor_on_screen "$source")"
done

# The same data sources with the 100 terminals alone, for the program, whose record names the long one.
sed 's/liblong\.db$/lib100.db/; s/=librarylong$/=library100/' "$data/odbc.ini" >"$data/odbc-100.ini"
echo
echo "| one 4 MiB value among 100 terminals | program | time | peak memory | ours ÷ this | load, start → end |"
echo "|---|---|---|---|---|---|"
for engine in Lite Pg; do
    use_source "${engine}long"
    ours_on_screen=$(ours_on_screen)
    compare "$(engine "$engine")" "$rounds" \
        "ours, with the value, to the grid painted=$ours_on_screen" \
        "ours, with the value, the query layer alone=exec $bin/bench_list_query ${engine}long $(login "$engine")" \
        "ours, 100 terminals, to the grid painted=exec env ODBCINI=$data/odbc-100.ini ${ours_on_screen#exec }" \
        "ours, 100 terminals, the query layer alone=exec $bin/bench_list_query ${engine}100 $(login "$engine")"
done

# bench_paging names its row after the data source it read; the table names it as the others do.
echo
echo "| paging through the list | rows | steps × passes | median step | 99th percentile | slowest single step, and why |"
echo "|---|---|---|---|---|---|"
for source in Lite1000000 Pg1000000 My1000000; do
    # shellcheck disable=SC2046 # login gives two words
    eval "\"$bin/bench_paging\" $source $(login "$source")" 2>/dev/null |
        sed "s/^| [^|]* |/| $(source_label "$source" 1000000) |/" | grouped
done

echo
"$bin/bench_registry" | grouped

# The goals, from the medians above.
figure() { # TITLE NAME COLUMN: a column of a row of the results (3 time, 4 peak, 5-7 the ratio)
    awk -F'\t' -v title="$1" -v name="$2" -v column="$3" '$1 == title && $2 == name { print $column }' "$results"
}
verdict() { # VALUE LIMIT: met when VALUE <= LIMIT
    awk -v value="$1" -v limit="$2" 'BEGIN { print (value <= limit ? "met" : "**missed**") }'
}
ratio() { # TITLE NAME: "1.05× (1.01–1.09)"
    awk -F'\t' -v title="$1" -v name="$2" '$1 == title && $2 == name { printf "%.2f× (%.2f–%.2f)", $5, $6, $7 }' "$results"
}
echo
echo "| goal | data source | result | |"
echo "|---|---|---|---|"
for source in Lite1000000 Pg1000000 My1000000; do
    title=$(source_label "$source" 1000000)
    echo "| the list, whole program to the grid painted, ≤ 1.10× the time floor | $title | $(ratio "$title" "time floor") | $(verdict "$(figure "$title" "time floor" 5)" 1.10) |"
    echo "| … and ≤ 0.75× isql -b | $title | $(ratio "$title" "isql -b") | $(verdict "$(figure "$title" "isql -b" 5)" 0.75) |"
done
for source in Lite1000000 Lite1000000Step Pg1000000 My1000000; do
    title=$(source_label "$source" 1000000)
    for pair in "ours, the query layer alone:memory floor" "ours, to the grid painted:floor, to the grid painted"; do
        ours=$(figure "$title" "${pair%%:*}" 4) floor=$(figure "$title" "${pair#*:}" 4)
        limit=$(awk -v floor="$floor" 'BEGIN { print floor + 24 }')
        printf '| peak memory ≤ the floor + 24 MiB (%s against %s) | %s | %.1f MiB against %.1f MiB | %s |\n' \
            "${pair%%:*}" "${pair#*:}" "$title" "$ours" "$limit" "$(verdict "$ours" "$limit")"
    done
done
for source in Lite100 Lite10000 Pg100 Pg10000 My100 My10000; do
    title=$(source_label "$source" "${source//[^0-9]/}")
    echo "| start-up to the grid painted ≤ 1.15× its floor | $title | $(ratio "$title" floor) | $(verdict "$(figure "$title" floor 5)" 1.15) |"
done
for engine in Lite Pg; do
    title=$(engine "$engine")
    for kind in "to the grid painted" "the query layer alone"; do
        with=$(figure "$title" "ours, with the value, $kind" 4) without=$(figure "$title" "ours, 100 terminals, $kind" 4)
        limit=$(awk -v without="$without" 'BEGIN { print without + 12 }')
        printf '| one 4 MiB value: peak ≤ the 100-terminal run + 3 × 4 MiB (%s) | %s | %.1f MiB against %.1f MiB | %s |\n' \
            "$kind" "$title" "$with" "$limit" "$(verdict "$with" "$limit")"
    done
done
