#!/usr/bin/env bash
# Installs what the build and the tests need, then proves the program six ways:
#   1. build-test/   a -Werror build; every test through CTest, with the valgrind runs of the program
#   2. build-asan/   the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, leak
#                    checking on
#   3. build-fuzz/   the libFuzzer targets (clang), each run for a bounded time
#   4. the Debian package, built by scripts/package.sh and checked (lintian, its contents, its
#      maintainer scripts, and as root an install, a save by a member of kiosk-admin and a purge)
#   5. build-win/    the program and its tests built for Windows with MinGW-w64; the tests (win_*)
#                    run under Wine, on Wine's registry and through its odbc32
#   6. the Windows package, built by scripts/package-windows.sh, unpacked into a fresh Wine prefix
#      and started there
# Any failure, sanitizer report or fuzzing finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/windows-qt.sh
kiosk_install_packages

stage() {
    echo
    echo "=== $1 ($(date +%T))"
}
started=$SECONDS

# The programs of a test build keep HKEY_LOCAL_MACHINE inside their build folder.
configure() {
    local folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIOSK_WERROR=ON -DKIOSK_BUILD_TESTS=ON \
        -DREGISTRY_HIVE_FILE="$root/$folder/machine/HKEY_LOCAL_MACHINE.reg" "$@" >/dev/null
}

stage "build and test"
configure build-test
cmake --build build-test -j2
ctest --test-dir build-test --output-on-failure --no-tests=error

stage "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
configure build-asan -DKIOSK_SANITIZE=ON
cmake --build build-asan -j2
ctest --test-dir build-asan --output-on-failure --no-tests=error

stage "fuzzing"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIOSK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2 --target fuzzers
tests/fuzz/run-fuzzers.sh build-fuzz 15

stage "the Debian package"
deb=$(./scripts/package.sh | tail -n 1)
tests/package/check-package.sh "$deb" build-test/tests/config/unprivileged_save

stage "build for Windows and test under Wine"
qt=$(kiosk_windows_qt)
"$qt/bin/qt-cmake" -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIOSK_WERROR=ON -DKIOSK_BUILD_TESTS=ON >/dev/null
cmake --build build-win -j2
ctest --test-dir build-win --output-on-failure --no-tests=error

stage "the Windows package"
zip=$(./scripts/package-windows.sh | tail -n 1)
tests/package/check-windows-package.sh "$zip"

echo
echo "All passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s."
