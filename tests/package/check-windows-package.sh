#!/usr/bin/env bash
# Checks the Windows packages as a Windows PC meets them, in one fresh Wine prefix of their own:
#   check-windows-package.sh PACKAGE...
# PACKAGE: the zips and installers that scripts/package-windows.sh printed, and for each architecture
# a second installer of a higher version (package-windows.sh with KIOSK_PACKAGE_VERSION), which is
# installed over the first. For each architecture:
#  1. the zip holds the program, the Qt and MinGW DLLs and plugins it loads, and the licences; the
#     unpacked program, with nothing but its folder (no Qt on any path), opens its dialog when the
#     record names a data source that does not exist;
#  2. the installer installs silently into Program Files (the 32-bit one into Program Files (x86)),
#     with a Start-menu shortcut to the program and one entry in the installed programs, with its
#     name, version, publisher and icon;
#  3. the installed program opens its dialog when the record names a missing data source, and its
#     viewer when it names a SQLite data source of the test's own, of the program's width;
#  4. the higher version replaces it in place: one entry, the newer version;
#  5. the silent uninstall removes the files, the shortcut and the entry, and leaves the record.
# Then the 32-bit installer takes the place of the 64-bit program of the same version.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/display-and-record.sh"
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

# The packages by architecture (x64, x86); the installers in the order they are installed.
declare -A zip_of older_of newer_of version_of
for package in "$@"; do
    [[ $(basename "$package") =~ ^kiosk-accounts-([0-9.]+)-windows-(x64|x86)\.(zip|msi)$ ]] ||
        fail "not a package's name: $package"
    version=${BASH_REMATCH[1]} arch=${BASH_REMATCH[2]} kind=${BASH_REMATCH[3]}
    package=$(realpath "$package")
    if [ "$kind" = zip ]; then
        zip_of[$arch]=$package
    elif [ -z "${older_of[$arch]:-}" ]; then
        older_of[$arch]=$package version_of[$package]=$version
    else
        version_of[$package]=$version
        if [ "$(printf '%s\n' "${version_of[${older_of[$arch]}]}" "$version" | sort -V | tail -n 1)" = "$version" ]; then
            newer_of[$arch]=$package
        else
            newer_of[$arch]=${older_of[$arch]} older_of[$arch]=$package
        fi
    fi
done
architectures=(x64 x86)
for arch in "${architectures[@]}"; do
    [ -n "${zip_of[$arch]:-}" ] && [ -n "${newer_of[$arch]:-}" ] ||
        fail "wanted for $arch: a zip and two installers of different versions"
    [ "${version_of[${older_of[$arch]}]}" != "${version_of[${newer_of[$arch]}]}" ] ||
        fail "the two $arch installers have the same version"
done

# The display comes first: the prefix's desktop process, started with the prefix, draws every window.
kiosk_start_xvfb "$work" 1024x768
"$here/../support/wine.sh" start "$wine_state"
drive_c=$WINEPREFIX/drive_c
in_wine() {
    LOCPATH=$wine_state/locale LC_ALL=zh_CN.UTF-8 wine "$@" </dev/null
}
# reg_query VIEW KEY [OPTION...]: what reg.exe shows of a key in the registry's 64-bit or 32-bit view,
# in UTF-8 (reg.exe writes the console's code page, 936).
reg_query() {
    local view=$1 key=$2
    shift 2
    in_wine reg query "$key" "$@" "/reg:$view" 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r'
}
store_record() {
    for value in "ODBCNAME=$1" USERNAME= PASSWORD=; do
        in_wine reg add 'HKLM\SOFTWARE\Torvanel\Lib' /v "${value%%=*}" /d "${value#*=}" /reg:32 /f >/dev/null 2>&1 ||
            fail "the record could not be stored"
    done
}

# The test's own data source Demo, a SQLite copy of the demo library, for programs of ARCH; Wine's
# odbc32 hands every call to the host's driver manager of the program's width.
odbc_for() {
    local driver
    case $1 in
    x64) driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so ;;
    x86) driver=/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so ;;
    esac
    printf '[SQLite3]\nDriver=%s\n' "$driver" >"$work/odbcinst.ini"
}
printf '[Demo]\nDriver=SQLite3\nDatabase=%s\nNoCreat=1\n' "$work/library.db" >"$work/odbc.ini"
sqlite3 "$work/library.db" <"$here/../../scripts/demo-library.sql"

# opens_window ARCH PROGRAM TITLE: starts the program, waits for its window with that title, ends it.
opens_window() {
    local arch=$1 program=$2 title=$3 run opened=""
    odbc_for "$arch"
    # Started straight from this shell, so that $! is the program's own process, which wine becomes.
    ODBCSYSINI=$work ODBCINI=$work/odbc.ini LOCPATH=$wine_state/locale LC_ALL=zh_CN.UTF-8 \
        wine "$program" </dev/null >"$work/program.log" 2>&1 &
    run=$!
    for _ in $(seq 1 600); do
        xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 && opened=yes && break
        kill -0 "$run" 2>/dev/null || break
        sleep 0.1
    done
    kill "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || break
        sleep 0.1
    done
    [ -n "$opened" ] || {
        cat "$work/program.log" >&2
        fail "$program did not open \"$title\""
    }
    echo "$program opened \"$title\"."
}
dialog=设置数据库【Lib】连接参数
viewer=查询自助终端信息

check_zip() {
    local arch=$1 runtime folder
    case $arch in
    x64) runtime=libgcc_s_seh-1.dll ;;
    x86) runtime=libgcc_s_dw2-1.dll ;;
    esac
    mkdir "$work/zip-$arch"
    (cd "$work/zip-$arch" && cmake -E tar xf "${zip_of[$arch]}")
    folder=$(find "$work/zip-$arch" -mindepth 1 -maxdepth 1 -type d -name 'kiosk-accounts-*')
    for file in kiosk-accounts.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll $runtime libstdc++-6.dll \
        libwinpthread-1.dll platforms/qwindows.dll imageformats/qjpeg.dll imageformats/qico.dll README.txt \
        licences/LGPL-3.txt licences/GPL-3.txt licences/README.txt; do
        [ -s "$folder/$file" ] || fail "the $arch zip lacks $file"
    done
    store_record NoSuchSource
    opens_window "$arch" "$folder/kiosk-accounts.exe" "$dialog"
}

install_folder() {
    case $1 in
    x64) echo "$drive_c/Program Files/kiosk-accounts" ;;
    x86) echo "$drive_c/Program Files (x86)/kiosk-accounts" ;;
    esac
}
# The Start-menu shortcuts of the program. Wine puts a per-machine installer's shortcuts into the
# user's Start menu rather than the one of all users; both count.
shortcuts() {
    find "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
        "$drive_c"/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs -name "$viewer.lnk" 2>/dev/null
}
# installed_entries: the entries of the installed programs named as the program is, in both views,
# as "name|version|publisher" lines.
installed_entries() {
    local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
    for view in 64 32; do
        reg_query "$view" "$key" /s | awk -v name="$viewer" '
            /^HKEY_/ { if (shown == name) print shown "|" version "|" publisher; shown = version = publisher = "" }
            $1 == "DisplayName" { shown = $3 }
            $1 == "DisplayVersion" { version = $3 }
            $1 == "Publisher" { publisher = substr($0, index($0, "REG_SZ") + 10) }
            END { if (shown == name) print shown "|" version "|" publisher }'
    done | sort -u
}

# installed ARCH MSI: checks what an installation of MSI left.
installed() {
    local arch=$1 msi=$2 folder entries icon shortcut other
    folder=$(install_folder "$arch")
    for file in kiosk-accounts.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll platforms/qwindows.dll \
        imageformats/qjpeg.dll README.txt licences/README.txt; do
        [ -s "$folder/$file" ] || fail "$(basename "$msi") did not install $folder/$file"
    done
    for other in x64 x86; do
        [ "$other" = "$arch" ] || [ ! -e "$(install_folder "$other")" ] ||
            fail "$(basename "$msi") left $(install_folder "$other")"
    done
    entries=$(installed_entries)
    [ "$entries" = "$viewer|${version_of[$msi]}|Kiosk Accounts Team" ] ||
        fail "the installed programs list, after $(basename "$msi"): ${entries:-nothing}"
    reg_query 64 'HKLM\Software\Classes\Installer\Products' /s /v ProductIcon >"$work/icons"
    icon=$(sed -n 's/^ *ProductIcon *REG_SZ *C:\\\(.*\)$/\1/p' "$work/icons" | tr '\\' / | head -n 1)
    cmp -s "$drive_c/$icon" "$here/../../assets/mainicon.ico" ||
        fail "the installed programs list shows no icon of the program (${icon:-none})"
    [ "$(shortcuts | wc -l)" -eq 1 ] || fail "not one Start-menu shortcut $viewer: $(shortcuts)"
    shortcut=$(shortcuts)
    # The link holds its target's path in the ANSI code page and in UTF-16.
    tr -d '\0' <"$shortcut" | grep -aqF "${folder#"$drive_c/"}/kiosk-accounts.exe" ||
        tr -d '\0' <"$shortcut" | grep -aqF "$(echo "${folder#"$drive_c/"}" | tr / '\\')\\kiosk-accounts.exe" ||
        fail "the shortcut does not start $folder/kiosk-accounts.exe"
    echo "$(basename "$msi") installed into ${folder#"$drive_c/"}, with its shortcut and its entry."
}

msiexec() {
    local status=0
    rm -f "$work/msiexec.log"
    in_wine msiexec "$@" /qn /l*v "$(winepath -w "$work/msiexec.log")" >/dev/null 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        [ ! -f "$work/msiexec.log" ] || grep -av "^Property" "$work/msiexec.log" | iconv -f GBK -t UTF-8 -c | tail -n 60 >&2
        fail "msiexec $* ended with $status"
    fi
}

for arch in "${architectures[@]}"; do
    echo "== $arch: the zip"
    check_zip "$arch"

    echo "== $arch: the installer"
    msiexec /i "$(winepath -w "${older_of[$arch]}")"
    installed "$arch" "${older_of[$arch]}"
    program=$(install_folder "$arch")/kiosk-accounts.exe
    store_record NoSuchSource
    opens_window "$arch" "$program" "$dialog"
    store_record Demo
    opens_window "$arch" "$program" "$viewer"

    echo "== $arch: the upgrade"
    msiexec /i "$(winepath -w "${newer_of[$arch]}")"
    installed "$arch" "${newer_of[$arch]}"

    echo "== $arch: the uninstall"
    msiexec /x "$(winepath -w "${newer_of[$arch]}")"
    [ ! -e "$(install_folder "$arch")" ] || fail "the uninstall left $(install_folder "$arch")"
    [ -z "$(shortcuts)" ] || fail "the uninstall left the shortcut $(shortcuts)"
    [ -z "$(installed_entries)" ] || fail "the uninstall left the entry $(installed_entries)"
    reg_query 32 'HKLM\SOFTWARE\Torvanel\Lib' /v ODBCNAME | grep -q 'ODBCNAME *REG_SZ *Demo$' ||
        fail "the uninstall took the record"
    echo "The uninstall removed the program and left the record."
done

echo "== one architecture in the place of the other"
[ "${version_of[${older_of[x64]}]}" = "${version_of[${older_of[x86]}]}" ] ||
    fail "the first installers of the two architectures differ in version"
msiexec /i "$(winepath -w "${older_of[x64]}")"
msiexec /i "$(winepath -w "${older_of[x86]}")"
installed x86 "${older_of[x86]}"
msiexec /x "$(winepath -w "${older_of[x86]}")"
[ -z "$(shortcuts)$(installed_entries)" ] || fail "the uninstall left the shortcut or the entry"
echo "The 32-bit installer replaced the 64-bit program."
