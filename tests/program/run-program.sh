#!/usr/bin/env bash
# Runs the program as a user would, on a private X display, under valgrind memcheck, and closes it
# with the mouse. Passes when the program ends with exit code 0 and valgrind reports no error and no
# definite or indirect leak.
#   run-program.sh PROGRAM HIVE_FILE SCENARIO SUPPRESSIONS DEMO_SQL
#   viewer  a record naming a SQLite copy of the demo library: the viewer opens; 验证 with an empty
#           box refuses, then 退出 ends the program
#   dialog  a record naming a data source that does not exist: the dialog opens; 取消 ends it
set -euo pipefail
program=$1 hive=$2 scenario=$3 suppressions=$4 demo_sql=$5
source "$(dirname "$0")/../../scripts/display-and-record.sh"

work=$(mktemp -d /tmp/kiosk-program.XXXXXX)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work" "$hive"
}
trap cleanup EXIT

# The test's own data sources; the program's record lives at the path this build was given.
kiosk_sqlite_source "$work" Demo "$work/library.db"
sqlite3 "$work/library.db" <"$demo_sql"
case "$scenario" in
viewer) source_name=Demo title='查询自助终端信息' ;;
dialog) source_name=NoSuchSource title='设置数据库【Lib】连接参数' ;;
*) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
mkdir -p "$(dirname "$hive")"
kiosk_write_record "$hive" "$source_name"

kiosk_start_xvfb "$work" 1024x768
xvfb=$kiosk_xvfb_pid
unset QT_QPA_PLATFORM

timeout 300 valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --num-callers=40 --keep-debuginfo=yes --child-silent-after-fork=yes \
    --suppressions="$suppressions" "$program" &
run=$!

# Clicks at a point of the window, given in the window's own coordinates.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
window=""
for _ in $(seq 1 240); do
    window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    if ! kill -0 "$run" 2>/dev/null; then
        wait "$run" || echo "the program ended before its window opened: exit code $?" >&2
        exit 1
    fi
    sleep 1
done
[ -n "$window" ] || { echo "no window \"$title\" within 240 s" >&2; exit 1; }
sleep 4 # valgrind is slow to paint and to take input
case "$scenario" in
viewer)
    click "$window" 229 44 # 验证, with nothing typed
    sleep 3
    click "$window" 229 76 # 退出, which the refusal shows
    ;;
dialog)
    click "$window" 412 84 # 取消
    ;;
esac
status=0
wait "$run" || status=$?
echo "exit code $status"
exit "$status"
