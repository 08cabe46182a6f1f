#!/usr/bin/env bash
# Installs what the build and the tests need, then proves the program six ways:
#   1. build-test/   a -Werror build; every test through CTest, with the valgrind runs of the program
#   2. build-asan/   the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, leak
#                    checking on
#   3. build-fuzz/   the libFuzzer targets (clang), each run for a bounded time
#   4. the Debian package, built by scripts/package.sh and checked (lintian, its contents, its
#      maintainer scripts, and as root an install, a save by a member of kiosk-admin and a purge)
#   5. build-win64/, build-win32/
#                    the program and its tests built for 64-bit and 32-bit Windows with MinGW-w64; the
#                    tests (win_*) run under Wine, on Wine's registry and through its odbc32
#   6. the Windows packages, built by scripts/package-windows.sh: the zips and the installers of both
#      builds, installed, started, upgraded and uninstalled in a fresh Wine prefix
# The builds are the presets of CMakePresets.json.
# Any failure, sanitizer report or fuzzing finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/windows-qt.sh
kiosk_install_packages

stage() {
    echo
    echo "=== $1 ($(date +%T))"
}
started=$SECONDS

# build_and_test PRESET: configures, builds and runs the tests of one preset.
build_and_test() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
    ctest --preset "$1"
}

stage "build and test"
build_and_test test

stage "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
build_and_test asan

stage "fuzzing"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
tests/fuzz/run-fuzzers.sh build-fuzz 15

stage "the Debian package"
deb=$(./scripts/package.sh | tail -n 1)
tests/package/check-package.sh "$deb" build-test/tests/config/unprivileged_save

for arch in x86_64 i686; do
    stage "build for Windows ($arch) and test under Wine"
    kiosk_windows_qt $arch >/dev/null
    case $arch in
    x86_64) build_and_test windows-x64 ;;
    i686) build_and_test windows-x86 ;;
    esac
done

stage "the Windows packages"
packages=$(./scripts/package-windows.sh)
# The same builds once more under the next version, for an upgrade to install.
IFS=. read -r major minor patch <<<"$(sed -n 's/^project(KioskAccounts VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
newer=$(KIOSK_PACKAGE_VERSION=$major.$minor.$((patch + 1)) ./scripts/package-windows.sh)
# shellcheck disable=SC2046 # one package per line, no spaces in their paths
tests/package/check-windows-package.sh $packages $(grep '\.msi$' <<<"$newer")

echo
echo "All passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s."
