#!/usr/bin/env bash
# Builds the program and shows it on the bundled demo database.
#
# The demo database is a SQLite file made from scripts/demo-library.sql. The demo keeps its own ODBC
# configuration in build-demo/odbc/: the data source "LibODBC" on that file, which the program uses
# when no connection record exists, and the drivers of the demo's data sources. Only the programs the
# demo starts see it (through ODBCINI and ODBCSYSINI), so the data sources of the user and of the
# machine stay as they are. The demo build keeps HKEY_LOCAL_MACHINE in its own file
# (build-demo/demo/), so it never reads or changes the machine's real record.
#
# With a display, the program starts there. Without one, the demo runs it on a private X server and
# takes a screenshot of every window: the splash (while a data source of the demo's own keeps the
# connection waiting), the viewer locked, unlocked and refused, and the dialog compact and expanded.
# They go into one folder, with a contact sheet of all six.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/display-and-record.sh
if [ -n "${DISPLAY:-}" ]; then
    kiosk_install_packages "${KIOSK_DEMO_DESKTOP_PACKAGES[@]}"
else
    kiosk_install_packages "${KIOSK_DEMO_PACKAGES[@]}"
fi

demo="$root/build-demo/demo"
hive="$demo/HKEY_LOCAL_MACHINE.reg"
database="$demo/library.db"
odbc="$root/build-demo/odbc"
mkdir -p "$demo" "$odbc"

cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DREGISTRY_HIVE_FILE="$hive" >/dev/null
cmake --build build-demo -j2 --target kiosk-accounts demo_silent_server
program="$root/build-demo/app/kiosk-accounts"

rm -f "$database"
sqlite3 "$database" <scripts/demo-library.sql
echo "Demo database: $database"

# Earlier demos registered LibODBC in ~/.odbc.ini, where every program of the user found it. Take that
# entry out again when it is the demo's own, on this demo's database, and leave every other line of
# the file as it is (odbcinst would rewrite it whole, without its comments). The file is written in
# place, so its mode, its owner and a link to it stay.
user_odbc_ini=$HOME/.odbc.ini
if [ -f "$user_odbc_ini" ]; then
    rest=$(mktemp)
    if awk -v demo_database="Database=$database" '
        function pass_on() {
            if (ours) removed = 1
            else printf "%s", held
            held = ""
            ours = 0
        }
        /^\[/ { pass_on(); holding = ($0 == "[LibODBC]") }
        holding { held = held $0 "\n"; if ($0 == demo_database) ours = 1; next }
        { print }
        END { pass_on(); exit !removed }' "$user_odbc_ini" >"$rest"; then
        cat "$rest" >"$user_odbc_ini"
        echo "Removed the ODBC data source \"LibODBC\" that an earlier demo had put into ~/.odbc.ini."
        if [ -e "$HOME/.odbc.ini.before-kiosk-demo" ]; then
            echo "  That demo kept the file as it was before in ~/.odbc.ini.before-kiosk-demo."
        fi
    fi
    rm -f "$rest"
fi
printf '[SQLite3]\nDriver=libsqlite3odbc.so\n\n[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n' >"$odbc/odbcinst.ini"
# StepAPI=1 (the driver steps through a result as it is read instead of copying all of it when the
# statement runs) saves memory on large lists for a little more time; the demo's twelve terminals
# do not need it, so the demo's data source keeps the driver's default.
printf '[LibODBC]\nDescription=Kiosk accounts demo library\nDriver=SQLite3\nDatabase=%s\nNoCreat=1\n' "$database" \
    >"$odbc/odbc.ini"
echo "The demo's ODBC data source \"LibODBC\", seen only by the programs it starts: $odbc/odbc.ini"

# The demo's own record, when a view needs one; without it the program uses LibODBC.
write_record() {
    kiosk_write_record "$hive" "$1"
}
rm -f "$hive"

next_steps() {
    echo
    echo "What next:"
    echo "  - On a desktop, run ./scripts/demo.sh again to use the program yourself: type qz and press 验证."
    echo "  - Or start the demo's program on the demo's data source yourself:"
    echo "      ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini $program"
    echo "  - ./scripts/test.sh builds and runs every test."
}

if [ -n "${DISPLAY:-}" ]; then
    next_steps
    exec env ODBCSYSINI="$odbc" ODBCINI="$odbc/odbc.ini" "$program"
fi

shots="$root/build-demo/screenshots"
rm -rf "$shots" && mkdir -p "$shots"
work=$(mktemp -d /tmp/kiosk-demo.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work" "$hive"
}
trap cleanup EXIT

kiosk_start_xvfb "$work" 1024x768
pids+=("$kiosk_xvfb_pid")

# start TITLE [ODBC_INI]: starts the program on the demo's data sources, or on those of the file
# named; the window of the given title opens within 30 s, or the demo stops.
program_pid=""
start() {
    ODBCSYSINI="$odbc" ODBCINI="${2:-$odbc/odbc.ini}" "$program" 2>>"$work/program.log" &
    program_pid=$!
    pids+=("$program_pid")
    window=""
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "The window \"$1\" did not open. What the program said:" >&2
        tail -n 20 "$work/program.log" >&2
        exit 1
    fi
}
# A screenshot of the window, once it shows more than the blank it starts as.
shot() {
    for _ in $(seq 1 50); do
        import -window "$window" "$shots/$1.png"
        [ "$(identify -format %k "$shots/$1.png")" -gt 16 ] && return 0
        sleep 0.1
    done
}
# Clicks at a point of the window, in its own coordinates, as laid out.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.5
}
finish() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
}

# The splash stays up while the connection waits on a server that never answers.
"$root/build-demo/scripts/demo/demo_silent_server" >"$work/port" &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
printf '[DemoSlow]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=library\n' \
    "$(cat "$work/port")" >"$work/odbc.ini"
write_record DemoSlow
start "Torvanel软件" "$work/odbc.ini"
shot 1-splash
finish

rm -f "$hive"
start "查询自助终端信息"
shot 2-viewer-locked
xdotool mousemove --window "$window" 120 44 click 1 type --delay 50 qz
click 229 44 # 验证
shot 3-viewer-unlocked
finish

start "查询自助终端信息"
xdotool mousemove --window "$window" 120 44 click 1 type --delay 50 wrong
click 229 44 # 验证
shot 4-viewer-refused
click 229 76 # 退出
finish

write_record NoSuchSource
start "设置数据库【Lib】连接参数"
shot 5-dialog-compact
click 412 52 # 修改数据库连接参数
shot 6-dialog-expanded
click 412 84 # 取消
finish

sheet="$root/build-demo/contact-sheet.png"
montage -label '%t' "$shots"/*.png -tile 3x2 -geometry +12+12 -background '#e8e8e8' "$sheet"
# What the closing lines name is what stays.
cleanup
trap - EXIT
echo
echo "No display: the program ran on a private X server ($DISPLAY)."
echo "Screenshots: $shots"
echo "Contact sheet: $sheet"
next_steps
