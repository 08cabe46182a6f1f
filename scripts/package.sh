#!/usr/bin/env bash
# Builds the Debian package of the program with debhelper and prints the path of the .deb as the last
# line of its output; what it is doing goes to stderr, a stage at a time.
# The build runs on a copy of the source tree in build-package/, so the checkout stays as it is;
# install the result with: apt install ./build-package/kiosk-accounts_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh

stage() {
    echo "== $1" >&2
}

stage "installing what the package build needs"
kiosk_install_packages "${KIOSK_BUILD_PACKAGES[@]}" debhelper dpkg-dev

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
out=$root/build-package
source=$out/kiosk-accounts-$version
log=$out/build.log
stage "copying the source tree to ${source#"$root"/}"
rm -rf "$out"
mkdir -p "$source"
# The files of the project, committed or not, without what git ignores (the build folders).
git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$source"

stage "building the package (a few minutes; its output goes to ${log#"$root"/})"
started=$SECONDS
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b >"$log" 2>&1) || {
    tail -n 40 "$log" >&2
    echo "== the package build failed; its whole output is in $log" >&2
    exit 1
}
rm -rf "$source"
deb=$(ls "$out"/kiosk-accounts_"$version"_*.deb)
took=$((SECONDS - started))
stage "the package, built in $((took / 60)) min $((took % 60)) s: $deb"
echo "$deb"
