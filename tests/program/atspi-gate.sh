#!/usr/bin/env bash
# Runs atspi-gate.py on the program, as a user would start it, with a record naming a library of two
# terminals whose numbers, passwords and addresses are the secrets, on a private X display and a
# session bus of its own.
#   atspi-gate.sh PROGRAM HIVE_FILE
set -euo pipefail
program=$1 hive=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/display-and-record.sh"

work=$(mktemp -d /tmp/kiosk-atspi.XXXXXX)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work" "$hive"
}
trap cleanup EXIT

kiosk_sqlite_source "$work" Gate "$work/library.db"
sqlite3 "$work/library.db" <<'SQL'
create table lib_zizhu (zz_user char(6), zz_ip char(24));
create table lib_user (us_code char(6), us_pass char(6));
create table ver_manage (vm_mess varchar(60));
insert into lib_user values ('K7341', 'P9258'), ('K7342', 'Q6061');
insert into lib_zizhu values ('K7341', '10.77.88.99'), ('K7342', '10.66.55.44');
SQL
export XDG_RUNTIME_DIR=$work
mkdir -p "$(dirname "$hive")"
kiosk_write_record "$hive" Gate
kiosk_start_xvfb "$work" 1024x768
xvfb=$kiosk_xvfb_pid
unset QT_QPA_PLATFORM
dbus-run-session -- /usr/bin/python3 "$here/atspi-gate.py" "$program" K7341 K7342 P9258 Q6061 10.77.88.99 10.66.55.44
