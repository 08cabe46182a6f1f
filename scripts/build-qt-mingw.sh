#!/usr/bin/env bash
# Builds the Qt that the Windows builds use, for 64-bit (x86_64) or 32-bit (i686) Windows: Qt 6.4.2
# (Core, Gui, Widgets, Test; the windows, offscreen and minimal platform plugins; the jpeg and ico
# picture plugins) as DLLs, cross-built with Debian's MinGW-w64 (posix threads) from Debian bookworm's
# own source package qt6-base 6.4.2+dfsg-10, the same version as the host Qt whose moc, rcc and uic it
# uses. About 25 minutes on two cores.
#   build-qt-mingw.sh [x86_64|i686]     (x86_64 by default)
# Leaves qt6.4.2-mingw64.tar.xz or qt6.4.2-mingw32.tar.xz in build-qt-mingw/, where the Windows
# builds look for it first, and prints its path. The archive is relocatable: it holds the MinGW
# runtime DLLs beside Qt's and a toolchain file that travels with it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
arch=${1:-x86_64}
case $arch in
x86_64) bits=64 processor=AMD64 package=x86-64 runtime=libgcc_s_seh-1.dll ;;
i686) bits=32 processor=x86 package=i686 runtime=libgcc_s_dw2-1.dll ;;
*)
    echo "usage: $0 [x86_64|i686]" >&2
    exit 2
    ;;
esac
triplet=$arch-w64-mingw32
out=$root/build-qt-mingw
work=$out/work-$arch
version=6.4.2+dfsg-10
name=qt6.4.2-mingw$bits
toolchain=mingw-w64-$arch.cmake
prefix=$work/pack/$name
mkdir -p "$work"
cd "$work"

source "$root/scripts/packages.sh"
echo "== what the build needs" >&2
kiosk_install_packages "g++-mingw-w64-$package-posix" cmake ninja-build dpkg-dev perl xz-utils \
    qt6-base-dev qt6-base-dev-tools
if [ "$(dpkg-query -W -f='${Version}' qt6-base-dev)" != "$version" ]; then
    echo "The host's qt6-base-dev is not $version, the version this Qt is built from." >&2
    exit 1
fi

echo "== Debian's source package qt6-base $version" >&2
# Through an apt configuration of its own, so that the system's stays as it is; the source lines name
# the mirror that the system's own Debian lines use.
apt=(-o Dir::Etc::SourceList="$work/src.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists")
mkdir -p "$work/lists/partial"
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null ||
    awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list)
echo "deb-src $mirror bookworm main" >"$work/src.list"
if [ ! -f "qt6-base_$version.dsc" ]; then
    apt-get "${apt[@]}" update -q >&2
    apt-get "${apt[@]}" source --download-only "qt6-base=$version" >&2
fi
rm -rf src && dpkg-source -x "qt6-base_$version.dsc" src >&2

cat >"$work/$toolchain" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $processor)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_AR /usr/bin/$triplet-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/$triplet-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

echo "== configuring" >&2
# The +dfsg source lacks src/3rdparty/wintab, hence no tablet events; everything else is bundled.
rm -rf build && mkdir build && cd build
nice -n 19 ../src/configure -prefix "$work/install" -release -shared \
    -xplatform win32-g++ -qt-host-path /usr \
    -opengl no -nomake tests -nomake examples -no-dbus -no-pkg-config \
    -no-feature-network -no-feature-sql -no-feature-printsupport \
    -no-feature-concurrent -no-feature-xml -no-feature-tabletevent -no-feature-androiddeployqt \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -qt-doubleconversion \
    -no-zstd -no-icu -no-gif -no-feature-vulkan \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2
echo "== building (about 25 minutes on two cores)" >&2
nice -n 19 cmake --build . --parallel 2 >&2
rm -rf "$work/pack" && cmake --install . --strip --prefix "$prefix" >&2

echo "== packing" >&2
cp "/usr/lib/gcc/$triplet/12-posix/$runtime" "/usr/lib/gcc/$triplet/12-posix/libstdc++-6.dll" \
    "/usr/$triplet/lib/libwinpthread-1.dll" "$prefix/bin/"
cp "$work/$toolchain" "$prefix/lib/cmake/"
sed -i "s#^set(__qt_initially_configured_toolchain_file \".*\")#set(__qt_initially_configured_toolchain_file \"\${CMAKE_CURRENT_LIST_DIR}/../$toolchain\")#" \
    "$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
# Under a temporary name first: a run cut short leaves no archive that the Windows builds would take.
tar -C "$work/pack" -cf - "$name" | xz -T2 -8 >"$out/$name.tar.xz.part"
mv "$out/$name.tar.xz.part" "$out/$name.tar.xz"
echo "$out/$name.tar.xz"
