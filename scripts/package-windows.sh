#!/usr/bin/env bash
# Builds the program for 64-bit and 32-bit Windows (MinGW-w64 and the Qt for MinGW that
# scripts/windows-qt.sh finds) and packs each build twice:
#  - a zip that runs where it is unpacked: the program, the Qt and MinGW runtime DLLs, the platform
#    and picture plugins it loads, and the licences;
#  - an installer (MSI) of the same files, per machine, into Program Files, with a Start-menu shortcut
#    and an entry in the installed programs.
# Prints the paths of the two zips and the two installers, one per line.
#   package-windows.sh [x86_64|i686]...     (both architectures by default)
# The builds are the Release trees of the presets windows-x64 and windows-x86 (build-win64/,
# build-win32/), which the test run shares; only the program is built here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/windows-qt.sh
kiosk_install_packages "${KIOSK_WINDOWS_PACKAGES[@]}"

# KIOSK_PACKAGE_VERSION packs the build under another version than the project's: the tests make an
# installer to upgrade to this way.
version=${KIOSK_PACKAGE_VERSION:-$(sed -n 's/^project(KioskAccounts VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
# The name the Start menu and the installed programs show.
title=查询自助终端信息

# stage_folder ARCH QT BUILD STAGE: the files of the package, as the zip and the installer hold them.
stage_folder() {
    local arch=$1 qt=$2 build=$3 stage=$4 runtime bits
    case $arch in
    x86_64) runtime=libgcc_s_seh-1 bits=64 ;;
    i686) runtime=libgcc_s_dw2-1 bits=32 ;;
    esac
    rm -rf "$stage"
    mkdir -p "$stage/platforms" "$stage/imageformats" "$stage/licences"
    cp "$build/app/kiosk-accounts.exe" "$stage/"
    for dll in Qt6Core Qt6Gui Qt6Widgets $runtime libstdc++-6 libwinpthread-1; do
        cp "$qt/bin/$dll.dll" "$stage/"
    done
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt/plugins/imageformats/qjpeg.dll" "$qt/plugins/imageformats/qico.dll" "$stage/imageformats/"
    # The MinGW C++ runtime comes with its debugging symbols; the program needs none of them.
    "$arch-w64-mingw32-strip" --strip-unneeded "$stage/kiosk-accounts.exe" "$stage/libstdc++-6.dll"
    cp /usr/share/common-licenses/LGPL-3 "$stage/licences/LGPL-3.txt"
    cp /usr/share/common-licenses/GPL-3 "$stage/licences/GPL-3.txt"
    cat >"$stage/licences/README.txt" <<TEXT
Qt 6.4.2 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins in platforms\\ and imageformats\\)
is used under the GNU Lesser General Public License version 3 (LGPL-3.txt, which builds on
GPL-3.txt). Its corresponding source is Debian's qt6-base 6.4.2+dfsg-10 source package, built for
MinGW-w64 by scripts/build-qt-mingw.sh of this program's source. The DLLs may be replaced by other
builds of Qt 6.4 for MinGW-w64.

$runtime.dll, libstdc++-6.dll and libwinpthread-1.dll are the runtime of the MinGW-w64
GCC compiler, under the GCC Runtime Library Exception and the MinGW-w64 runtime licence.
TEXT
    sed 's/$/\r/' >"$stage/README.txt" <<TEXT
kiosk-accounts $version for $bits-bit Windows

Start kiosk-accounts.exe, from the Start menu when the installer put it there, or from the folder a
zip was unpacked into. The program reads its connection record from
HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib in the registry's 32-bit view (on 64-bit Windows:
HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Torvanel\\Lib), with the values ODBCNAME, USERNAME
and PASSWORD, and connects through the ODBC data source that ODBCNAME names. The program is a
$bits-bit one: the data source must be set up in the $bits-bit ODBC Data Source Administrator.
Saving a new record from its dialog needs an administrator. Uninstalling the program leaves the
record in place.

This build has been tested under Wine 8 on Linux, not yet on a Windows PC.
TEXT
}

# edit_table WORK TABLE EXPRESSION: edits a table of WORK/raw.msi with sed; fails when nothing changed.
edit_table() {
    local work=$1 table=$2 expression=$3
    msiinfo export "$work/raw.msi" "$table" >"$work/$table.idt"
    sed "$expression" "$work/$table.idt" >"$work/$table.edited.idt"
    if cmp -s "$work/$table.idt" "$work/$table.edited.idt"; then
        echo "The installer's $table table is not as expected: $expression changed nothing." >&2
        return 1
    fi
    mv "$work/$table.edited.idt" "$work/$table.idt"
    msibuild "$work/raw.msi" -i "$work/$table.idt"
}

# make_installer ARCH STAGE MSI: the installer of the staged files.
make_installer() {
    local arch=$1 stage=$2 msi=$3 wixarch win64 platform work
    case $arch in
    x86_64) wixarch=x64 win64=yes platform=x64 ;;
    i686) wixarch=x86 win64=no platform=Intel ;;
    esac
    work=$(dirname "$msi")/installer-$arch
    rm -rf "$work" "$msi"
    mkdir -p "$work"
    find "$stage" -type f ! -path "$stage/kiosk-accounts.exe" | sort |
        wixl-heat --prefix "$stage/" --directory-ref INSTALLDIR --component-group ProgramFiles \
            --var var.Stage --win64 >"$work/files.wxs"
    # wixl takes the files' paths relative to the folder it runs in.
    (cd "$root" && wixl -a "$wixarch" -D Version="$version" -D Arch="$wixarch" -D Win64="$win64" \
        -D Stage="$(realpath --relative-to=. "$stage")" -D Icon=assets/mainicon.ico -o "$work/raw.msi" \
        assets/install/kiosk-accounts.wxs "$work/files.wxs" >&2)
    # What wixl cannot say, said with msitools: the string pool in code page 936, then the Chinese
    # texts in the stand-ins' places; a file name in an installer is a short name, then the long one.
    # The upgrade also replaces an installed copy of the same version, which is the other
    # architecture's. The summary names the installer's language, Simplified Chinese.
    printf '\r\n\r\n936\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
    msibuild "$work/raw.msi" -i "$work/_ForceCodepage.idt"
    edit_table "$work" Property "s/KIOSK_PRODUCT_NAME/$title/"
    edit_table "$work" Shortcut "s/KIOSK_SHORTCUT_NAME/KIOSKACC|$title/"
    edit_table "$work" Upgrade 's/\t1\t\tWIX_UPGRADE_DETECTED/\t513\t\tWIX_UPGRADE_DETECTED/'
    msibuild "$work/raw.msi" -s "kiosk-accounts $version ($wixarch)" "Kiosk Accounts Team" "$platform;2052"
    mv "$work/raw.msi" "$msi"
}

architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86_64 i686)
for arch in "${architectures[@]}"; do
    case $arch in
    x86_64) preset=windows-x64 build=$root/build-win64 ;;
    i686) preset=windows-x86 build=$root/build-win32 ;;
    *)
        echo "usage: $0 [x86_64|i686]..." >&2
        exit 2
        ;;
    esac
    qt=$(kiosk_windows_qt "$arch")
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target kiosk-accounts >&2

    name=kiosk-accounts-$version-$preset
    stage=$build/package/$name
    stage_folder "$arch" "$qt" "$build" "$stage"
    (cd "$build/package" && cmake -E tar cf "$name.zip" --format=zip "$name")
    make_installer "$arch" "$stage" "$build/package/$name.msi"
    echo "$build/package/$name.zip"
    echo "$build/package/$name.msi"
done
