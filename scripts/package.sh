#!/usr/bin/env bash
# Builds the Debian package of the program with debhelper and prints the path of the .deb.
# The build runs on a copy of the source tree in build-package/, so the checkout stays as it is;
# install the result with: apt install ./build-package/kiosk-accounts_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
kiosk_install_packages "${KIOSK_BUILD_PACKAGES[@]}" debhelper dpkg-dev

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
out=$root/build-package
source=$out/kiosk-accounts-$version
rm -rf "$out"
mkdir -p "$source"
# The files of the project, committed or not, without what git ignores (the build folders).
git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$source"
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b >"$out/build.log" 2>&1) || {
    tail -n 40 "$out/build.log" >&2
    exit 1
}
rm -rf "$source"
deb=$(ls "$out"/kiosk-accounts_"$version"_*.deb)
echo "$deb"
