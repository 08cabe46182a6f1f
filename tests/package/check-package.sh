#!/usr/bin/env bash
# Checks the Debian package as administrators will meet it.
#   check-package.sh DEB SAVE_HELPER
# SAVE_HELPER is the tests' unprivileged_save program: it opens the dialog on the registry file named
# by its argument, saves, and exits with 40 when that worked.
#  1. lintian finds no error and no warning (what it reports is printed);
#  2. the unpacked package holds the program, its menu entry, metadata, icons, manual page and
#     examples, the empty folder of the record (not a conffile), and the control fields it should;
#  3. the maintainer scripts, run with stand-ins for addgroup and dpkg-statoverride, give the folder to
#     the group kiosk-admin (2775) on configure, take it back on purge, and never touch the record;
#  4. when run as root on a machine without the package: apt installs it, the program starts and opens
#     its window, a member of kiosk-admin saves the dialog's parameters, and apt purge leaves the
#     record in place. Everything it made is removed afterwards.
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
for size in 48 64 128; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/kiosk-accounts.png
    [ "$(identify -format %wx%h "$icon")" = "${size}x${size}" ] || fail "icon $size is not ${size}x${size}"
done
[ -d "$root/etc/torvanel" ] && [ -z "$(ls -A "$root/etc/torvanel")" ] || fail "/etc/torvanel is not shipped empty"
! grep -qs torvanel "$work/control/conffiles" || fail "the record's folder holds a conffile"
desktop-file-validate "$root/usr/share/applications/com.torvanel.KioskAccounts.desktop" || fail "desktop entry"
grep -qx 'Name\[zh_CN\]=查询自助终端信息' "$root/usr/share/applications/com.torvanel.KioskAccounts.desktop" ||
    fail "desktop entry: Name[zh_CN]"
grep -qx 'Categories=Office;Database;' "$root/usr/share/applications/com.torvanel.KioskAccounts.desktop" ||
    fail "desktop entry: Categories"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.torvanel.KioskAccounts.metainfo.xml" >/dev/null ||
    fail "AppStream metadata"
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
for command in addgroup dpkg-statoverride; do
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
printf 'dpkg-statoverride --list /etc/torvanel\ndpkg-statoverride --remove /etc/torvanel\n' >"$work/expected"
diff -u "$work/expected" "$work/calls" || fail "postrm purge"
! grep -qs HKEY_LOCAL_MACHINE "$work/control/"*inst "$work/control/"*rm || fail "a maintainer script touches the record"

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
ODBCSYSINI=$work ODBCINI=$work/odbc.ini kiosk-accounts 2>/dev/null &
program=$!
opened=""
for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name '^设置数据库【Lib】连接参数$' >/dev/null 2>&1 && opened=yes && break
    sleep 0.1
done
kill "$program" "$xvfb" 2>/dev/null || true
[ -n "$opened" ] || fail "the installed program did not open its window"

# A member of kiosk-admin saves the dialog's parameters.
useradd --no-create-home --groups kiosk-admin "$tester"
cp "$save_helper" "$work/save" && chmod 755 "$work" "$work/save"
status=0
runuser -u "$tester" -- env QT_QPA_PLATFORM=offscreen "$work/save" /etc/torvanel/HKEY_LOCAL_MACHINE.reg || status=$?
[ "$status" -eq 40 ] || fail "a member of kiosk-admin could not save (exit code $status)"
grep -q '"ODBCNAME"="new"' /etc/torvanel/HKEY_LOCAL_MACHINE.reg || fail "the saved record is not there"
[ "$(stat -c '%G' /etc/torvanel/HKEY_LOCAL_MACHINE.reg)" = kiosk-admin ] || fail "the record is not the group's"

# Purging keeps the record.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kiosk-accounts >"$work/apt.log" 2>&1 || fail "apt purge"
[ -f /etc/torvanel/HKEY_LOCAL_MACHINE.reg ] || fail "purge removed the record"
! dpkg-statoverride --list /etc/torvanel >/dev/null || fail "purge kept the folder's override"
echo "the package passed its checks, installed and purged"
