#!/usr/bin/env bash
# Builds the program for 64-bit Windows (MinGW-w64 and the Qt for MinGW of the toolchains folder) and
# packs it into a zip that runs where it is unpacked: the program, the Qt and MinGW runtime DLLs, the
# platform and picture plugins it loads, and the licence of Qt. Prints the path of the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/windows-qt.sh
kiosk_install_packages "${KIOSK_WINDOWS_PACKAGES[@]}" >&2

qt=$(kiosk_windows_qt)
build=$root/build-win-release
"$qt/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIOSK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >&2

version=$(sed -n 's/^project(KioskAccounts VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=kiosk-accounts-$version-windows-x64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/platforms" "$stage/imageformats" "$stage/licences"
cp "$build/app/kiosk-accounts.exe" "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets libgcc_s_seh-1 libstdc++-6 libwinpthread-1; do
    cp "$qt/bin/$dll.dll" "$stage/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/imageformats/qjpeg.dll" "$qt/plugins/imageformats/qico.dll" "$stage/imageformats/"
# The MinGW C++ runtime comes with its debugging symbols; the program needs none of them.
x86_64-w64-mingw32-strip --strip-unneeded "$stage/kiosk-accounts.exe" "$stage/libstdc++-6.dll"
cp /usr/share/common-licenses/LGPL-3 "$stage/licences/LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$stage/licences/GPL-3.txt"
cat >"$stage/licences/README.txt" <<TEXT
Qt 6.4.2 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins in platforms\\ and imageformats\\)
is used under the GNU Lesser General Public License version 3 (LGPL-3.txt, which builds on
GPL-3.txt). Its corresponding source is Debian's qt6-base 6.4.2+dfsg-10 source package, built for
MinGW-w64 by the build-qt-mingw.sh script that comes with the toolchains of this program. The
DLLs may be replaced by other builds of Qt 6.4 for MinGW-w64.

libgcc_s_seh-1.dll, libstdc++-6.dll and libwinpthread-1.dll are the runtime of the MinGW-w64
GCC compiler, under the GCC Runtime Library Exception and the MinGW-w64 runtime licence.
TEXT
sed 's/$/\r/' >"$stage/README.txt" <<TEXT
kiosk-accounts $version for 64-bit Windows

Unpack the folder anywhere and start kiosk-accounts.exe. The program reads its connection record
from HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib in the registry's 32-bit view (on 64-bit Windows:
HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Torvanel\\Lib), with the values ODBCNAME, USERNAME
and PASSWORD, and connects through the ODBC data source that ODBCNAME names. The program is a
64-bit one: the data source must be set up in the 64-bit ODBC Data Source Administrator. Saving a
new record from its dialog needs an administrator.

This build has been tested under Wine 8 on Linux, not yet on a Windows PC.
TEXT
(cd "$build/package" && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "$build/package/$name.zip"
