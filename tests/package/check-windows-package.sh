#!/usr/bin/env bash
# Checks the Windows package as a Windows PC would meet it, in a fresh Wine prefix of its own:
#   check-windows-package.sh ZIP
#  1. the zip holds the program, the Qt and MinGW DLLs and plugins it loads, and the licences;
#  2. unpacked, with a record in that prefix's registry (the program's 32-bit view) naming a data
#     source that does not exist, the program starts on a private X display with nothing but the
#     unpacked folder (no Qt on any path) and opens its dialog, titled as it should be.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/display-and-record.sh"
zip=$(realpath "$1")
work=$(mktemp -d /tmp/kiosk-windows-package.XXXXXX)
wine_state=$work/wine
export WINEPREFIX=$wine_state/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
cleanup() {
    "$here/../support/wine.sh" stop "$wine_state"
    [ -n "${kiosk_xvfb_pid:-}" ] && kill "$kiosk_xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== the zip"
(cd "$work" && cmake -E tar xf "$zip")
folder=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'kiosk-accounts-*')
for file in kiosk-accounts.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libgcc_s_seh-1.dll libstdc++-6.dll \
    libwinpthread-1.dll platforms/qwindows.dll imageformats/qjpeg.dll imageformats/qico.dll README.txt \
    licences/LGPL-3.txt licences/GPL-3.txt licences/README.txt; do
    [ -s "$folder/$file" ] || fail "missing $file"
done

echo "== the program in a fresh prefix"
# The display comes first: the prefix's desktop process, started with the prefix, draws every window.
kiosk_start_xvfb "$work" 1024x768
"$here/../support/wine.sh" start "$wine_state"
in_locale() {
    LOCPATH=$wine_state/locale LC_ALL=zh_CN.UTF-8 "$@"
}
in_locale wine reg add 'HKLM\SOFTWARE\Torvanel\Lib' /v ODBCNAME /d NoSuchSource /reg:32 /f </dev/null >/dev/null 2>&1 ||
    fail "the record could not be stored"
# The host's driver manager, which Wine's odbc32 reaches, with no data source at all.
touch "$work/odbcinst.ini" "$work/odbc.ini"

(cd "$folder" && ODBCSYSINI=$work ODBCINI=$work/odbc.ini in_locale wine kiosk-accounts.exe </dev/null >"$work/program.log" 2>&1) &
opened=""
for _ in $(seq 1 600); do
    xdotool search --onlyvisible --name '^设置数据库【Lib】连接参数$' >/dev/null 2>&1 && opened=yes && break
    sleep 0.1
done
[ -n "$opened" ] || {
    cat "$work/program.log" >&2
    fail "the unpacked program did not open its dialog"
}
echo "The unpacked program opened its dialog."
