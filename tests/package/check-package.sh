#!/usr/bin/env bash
# Checks the Debian package as administrators will meet it.
#   check-package.sh DEB SAVE_HELPER
# SAVE_HELPER is the tests' unprivileged_save program: it opens the dialog on the registry file named
# by its argument, saves, and exits with 40 when that worked.
#  1. lintian finds no error and no warning (what it reports is printed);
#  2. the unpacked package holds the program, its menu entry, metadata, icons, manual page and
#     examples, the empty folder of the record (not a conffile), and the control fields it should;
#  3. the maintainer scripts, run with stand-ins for addgroup, dpkg-statoverride and rmdir, give the
#     folder to the group kiosk-admin (2775) on configure, take it back on purge and remove it when it
#     is empty, and never touch the record;
#  4. when run as root on a machine without the package: apt installs it; the program starts, opens
#     its dialog and says on standard error why it could not connect; a member of kiosk-admin is
#     refused a save into the sample copied as it comes, with a line that says who may write it, and
#     saves into the sample installed as the README says; apt remove takes the lock file, apt purge
#     the folder's override, and both leave the record and the group; with no record, purge leaves no
#     folder. Everything it made is removed afterwards.
set -euo pipefail
source "$(dirname "$0")/../../scripts/display-and-record.sh"
deb=$(realpath "$1")
save_helper=$(realpath "$2")
work=$(mktemp -d /tmp/kiosk-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== lintian"
lintian_status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"

echo "== the unpacked package"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
root=$work/root
for file in usr/bin/kiosk-accounts usr/share/applications/com.torvanel.KioskAccounts.desktop \
    usr/share/metainfo/com.torvanel.KioskAccounts.metainfo.xml usr/share/man/man1/kiosk-accounts.1.gz \
    usr/share/doc/kiosk-accounts/copyright usr/share/doc/kiosk-accounts/examples/HKEY_LOCAL_MACHINE.reg \
    usr/share/doc/kiosk-accounts/examples/odbc-sqlite.ini usr/share/doc/kiosk-accounts/examples/odbc-postgresql.ini \
    usr/share/doc/kiosk-accounts/examples/odbc-mariadb.ini usr/share/doc/kiosk-accounts/examples/odbc-freetds.ini; do
    [ -s "$root/$file" ] || fail "missing $file"
done
[ -x "$root/usr/bin/kiosk-accounts" ] || fail "the program is not executable"
for size in 16 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/kiosk-accounts.png
    [ "$(identify -format %wx%h "$icon")" = "${size}x${size}" ] || fail "icon $size is not ${size}x${size}"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/kiosk-accounts.svg" || fail "no scalable icon"
for screenshot in list dialog; do
    identify "$root/usr/share/kiosk-accounts/screenshots/$screenshot.png" >/dev/null || fail "screenshot $screenshot"
done
grep -q '^Keywords\[zh_CN\]=' "$root/usr/share/applications/com.torvanel.KioskAccounts.desktop" ||
    fail "desktop entry: Keywords[zh_CN]"
[ -d "$root/etc/torvanel" ] && [ -z "$(ls -A "$root/etc/torvanel")" ] || fail "/etc/torvanel is not shipped empty"
! grep -qs torvanel "$work/control/conffiles" || fail "the record's folder holds a conffile"
desktop-file-validate "$root/usr/share/applications/com.torvanel.KioskAccounts.desktop" || fail "desktop entry"
grep -qx 'Name\[zh_CN\]=查询自助终端信息' "$root/usr/share/applications/com.torvanel.KioskAccounts.desktop" ||
    fail "desktop entry: Name[zh_CN]"
grep -qx 'Categories=Office;Database;' "$root/usr/share/applications/com.torvanel.KioskAccounts.desktop" ||
    fail "desktop entry: Categories"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.torvanel.KioskAccounts.metainfo.xml" >/dev/null ||
    fail "AppStream metadata"
# The options: answered without a display, each one that --help names described by the manual page.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/kiosk-accounts" --version) || fail "--version"
[ "$version" = "kiosk-accounts $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] || fail "--version says $version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/kiosk-accounts" --help) || fail "--help"
grep -q '^Usage: kiosk-accounts ' <<<"$help" || fail "--help shows no usage"
grep -qF /etc/torvanel/HKEY_LOCAL_MACHINE.reg <<<"$help" || fail "--help does not name the record's file"
manual=$(zcat "$root/usr/share/man/man1/kiosk-accounts.1.gz" | MANWIDTH=80 man -l - 2>/dev/null)
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -q -- "$option" <<<"$manual" || fail "the manual page does not describe $option"
done
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kiosk-accounts ] || fail "Package"
field Depends | grep -q 'fonts-arphic-uming | fonts-noto-cjk' || fail "Depends: the CJK font"
field Depends | grep -q 'libodbc2' || fail "Depends: libodbc2 from shlibs"
field Depends | grep -q 'libqt6widgets6' || fail "Depends: Qt from shlibs"
[ "$(field Recommends)" = unixodbc ] || fail "Recommends"
for driver in libsqliteodbc odbc-mariadb odbc-postgresql tdsodbc; do
    field Suggests | grep -qw "$driver" || fail "Suggests: $driver"
done

echo "== the maintainer scripts, with stand-ins"
mkdir -p "$work/bin"
for command in addgroup dpkg-statoverride rmdir; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n[ "$1" != --list ] || [ -e "%s" ]\n' \
        "$command" "$work/calls" "$work/overridden" >"$work/bin/$command"
    chmod +x "$work/bin/$command"
done
PATH=$work/bin:$PATH sh "$work/control/postinst" configure
printf 'addgroup --system --quiet kiosk-admin\ndpkg-statoverride --list /etc/torvanel\ndpkg-statoverride --update --add root kiosk-admin 2775 /etc/torvanel\n' >"$work/expected"
diff -u "$work/expected" "$work/calls" || fail "postinst configure"
: >"$work/calls" && touch "$work/overridden"
PATH=$work/bin:$PATH sh "$work/control/postinst" configure 1.0.0
printf 'addgroup --system --quiet kiosk-admin\ndpkg-statoverride --list /etc/torvanel\n' >"$work/expected"
diff -u "$work/expected" "$work/calls" || fail "postinst on upgrade: the override is kept"
: >"$work/calls"
PATH=$work/bin:$PATH sh "$work/control/postrm" remove
[ ! -s "$work/calls" ] || fail "postrm remove changed something"
PATH=$work/bin:$PATH sh "$work/control/postrm" purge
printf 'dpkg-statoverride --list /etc/torvanel\ndpkg-statoverride --remove /etc/torvanel\nrmdir --ignore-fail-on-non-empty /etc/torvanel\n' >"$work/expected"
diff -u "$work/expected" "$work/calls" || fail "postrm purge"
: >"$work/calls"
PATH=$work/bin:$PATH sh "$work/control/prerm" upgrade 1.0.0
[ ! -s "$work/calls" ] || fail "prerm upgrade changed something"
! grep -Eqs 'HKEY_LOCAL_MACHINE\.reg([^.]|$)' "$work/control/"*inst "$work/control/"*rm ||
    fail "a maintainer script touches the record"

echo "== installed"
if [ "$(id -u)" -ne 0 ] || dpkg-query -W kiosk-accounts >/dev/null 2>&1 || [ -e /etc/torvanel ]; then
    echo "skipped: installing needs root, on a machine without the package and without /etc/torvanel"
    echo "the package passed its checks"
    exit 0
fi
tester=kiosk-package-test
cleanup_install() {
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kiosk-accounts >/dev/null 2>&1 || true
    rm -rf /etc/torvanel
    userdel "$tester" 2>/dev/null || true
    groupdel kiosk-admin 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup_install EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || { tail "$work/apt.log"; fail "apt install"; }
getent group kiosk-admin >/dev/null || fail "no group kiosk-admin"
[ "$(stat -c '%a %U %G' /etc/torvanel)" = "2775 root kiosk-admin" ] || fail "/etc/torvanel: $(stat -c '%a %U %G' /etc/torvanel)"
[ -f /usr/share/applications/com.torvanel.KioskAccounts.desktop ] || fail "no menu entry"

# The program starts: without a record or a data source it opens its dialog.
kiosk_start_xvfb "$work" 1024x768
xvfb=$kiosk_xvfb_pid
ODBCSYSINI=$work ODBCINI=$work/odbc.ini kiosk-accounts 2>"$work/program.log" &
program=$!
opened=""
for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name '^设置数据库【Lib】连接参数$' >/dev/null 2>&1 && opened=yes && break
    sleep 0.1
done
kill "$program" "$xvfb" 2>/dev/null || true
[ -n "$opened" ] || fail "the installed program did not open its window"
# Its standard error says why: the data source it tried is not there.
grep -q '^kiosk-accounts: cannot connect to the ODBC data source "LibODBC" as "sa": \[IM002\] ' "$work/program.log" ||
    fail "the installed program did not say why it could not connect: $(cat "$work/program.log")"

# A member of kiosk-admin saves the dialog's parameters: exit code 40 when it saved, 41 when the notice
# box said it may not.
useradd --no-create-home --groups kiosk-admin "$tester"
cp "$save_helper" "$work/save" && chmod 755 "$work" "$work/save"
record=/etc/torvanel/HKEY_LOCAL_MACHINE.reg
save_as_member() {
    local status=0
    runuser -u "$tester" -- env QT_QPA_PLATFORM=offscreen "$work/save" "$record" 2>"$work/save.log" || status=$?
    echo "$status"
}
# The sample copied as it comes is root's alone: the save is refused, and its line names the file and
# who may write it.
cp /usr/share/doc/kiosk-accounts/examples/HKEY_LOCAL_MACHINE.reg "$record"
[ "$(save_as_member)" -eq 41 ] || fail "a save into root's own copy of the sample was not refused"
grep -qF "save: the connection record was not saved: $record may be written by root only; the folder /etc/torvanel is root:kiosk-admin 2775, the file root:kiosk-admin 0644" \
    "$work/save.log" || fail "the refused save did not say who may write the record: $(cat "$work/save.log")"
# Installed as the README and the manual page say, the group's members may save it.
install -m 0664 -o root -g kiosk-admin /usr/share/doc/kiosk-accounts/examples/HKEY_LOCAL_MACHINE.reg /etc/torvanel/
status=$(save_as_member)
[ "$status" -eq 40 ] || fail "a member of kiosk-admin could not save the record set up by hand (exit code $status)"
grep -q '"ODBCNAME"="new"' "$record" || fail "the saved record is not there"
[ "$(stat -c '%G %a' "$record")" = "kiosk-admin 664" ] || fail "the record is not the group's: $(stat -c '%G %a' "$record")"
[ -f "$record.lock" ] || fail "the save left no lock file"

# Removing takes the program and its lock file and keeps the record; purging takes the folder's
# override and keeps the record, its folder and the group.
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kiosk-accounts >"$work/apt.log" 2>&1 || fail "apt remove"
[ ! -e /usr/bin/kiosk-accounts ] || fail "remove left the program"
[ ! -e "$record.lock" ] || fail "remove left the lock file"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kiosk-accounts >"$work/apt.log" 2>&1 || fail "apt purge"
grep -q '"ODBCNAME"="new"' "$record" || fail "purge removed the record"
! dpkg-statoverride --list /etc/torvanel >/dev/null || fail "purge kept the folder's override"
getent group kiosk-admin >/dev/null || fail "purge removed the group kiosk-admin"
# Without a record, the folder goes too.
rm "$record"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || fail "apt install again"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kiosk-accounts >"$work/apt.log" 2>&1 || fail "apt purge again"
[ ! -e /etc/torvanel ] || fail "purge left an empty /etc/torvanel"
echo "the package passed its checks, installed, removed and purged"
