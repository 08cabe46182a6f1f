# The Qt for MinGW that the Windows builds use, for 64-bit (x86_64) and 32-bit (i686) Windows,
# unpacked once into build-win-qt/<architecture>/. Sourced by the scripts that build for Windows.
#
# scripts/build-qt-mingw.sh builds it from Debian's own qt6-base source package and leaves the archive
# in build-qt-mingw/, where it is looked for first. A prepared archive serves as well: one named by
# KIOSK_QT_MINGW_ARCHIVE_x86_64 or KIOSK_QT_MINGW_ARCHIVE_i686, or the project's toolchains folder
# (../shared/toolchains beside the repository, or beside the repository it was cloned from), which
# holds the same script's output.

# kiosk_qt_archive_name ARCH: the archive's file name.
kiosk_qt_archive_name() {
    case $1 in
    x86_64) echo qt6.4.2-mingw64.tar.xz ;;
    i686) echo qt6.4.2-mingw32.tar.xz ;;
    *) return 1 ;;
    esac
}

# kiosk_find_qt_archive ARCH: prints the archive's path; says what to run when there is none.
kiosk_find_qt_archive() {
    local arch=$1 name variable candidates=()
    name=$(kiosk_qt_archive_name "$arch")
    variable=KIOSK_QT_MINGW_ARCHIVE_$arch
    [ -n "${!variable:-}" ] && candidates+=("${!variable}")
    candidates+=("$PWD/build-qt-mingw/$name" "$PWD/../shared/toolchains/$name")
    local origin
    if origin=$(git config --get remote.origin.url 2>/dev/null) && [ -d "$origin" ]; then
        candidates+=("$origin/build-qt-mingw/$name" "$origin/../shared/toolchains/$name")
    fi
    for archive in "${candidates[@]}"; do
        if [ -f "$archive" ]; then
            realpath "$archive"
            return 0
        fi
    done
    {
        echo "No Qt for MinGW ($name) was found; looked at:"
        printf '  %s\n' "${candidates[@]}"
        echo "Build it from Debian's qt6-base source package (about 25 minutes on two cores) with:"
        echo "  ./scripts/build-qt-mingw.sh $arch"
        echo "or name a prepared archive with $variable."
    } >&2
    return 1
}

# kiosk_windows_qt ARCH: prints the folder of the unpacked Qt, unpacking it first when the archive
# changed.
kiosk_windows_qt() {
    local arch=$1 archive sum name folder=$PWD/build-win-qt/$1
    archive=$(kiosk_find_qt_archive "$arch") || return 1
    name=$(kiosk_qt_archive_name "$arch")
    sum=$(sha256sum "$archive" | cut -d ' ' -f 1)
    if [ "$(cat "$folder/archive.sha256" 2>/dev/null)" != "$sum" ]; then
        rm -rf "$folder"
        mkdir -p "$folder"
        tar -xJf "$archive" -C "$folder"
        echo "$sum" >"$folder/archive.sha256"
    fi
    echo "$folder/${name%.tar.xz}"
}
