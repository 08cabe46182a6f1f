# The Qt for MinGW that Windows builds use, unpacked once into build-win-qt/. Sourced by the scripts
# that build for Windows.
#
# The archive is the one the project's toolchains folder holds (../shared/toolchains beside the
# repository, or beside the repository this one was cloned from); KIOSK_QT_MINGW_ARCHIVE names another.
# Its README tells how it was built and how to rebuild it.

kiosk_qt_archive_name=qt6.4.2-mingw64.tar.xz

kiosk_find_qt_archive() {
    local candidates=()
    [ -n "${KIOSK_QT_MINGW_ARCHIVE:-}" ] && candidates+=("$KIOSK_QT_MINGW_ARCHIVE")
    candidates+=("$PWD/../shared/toolchains/$kiosk_qt_archive_name")
    local origin
    if origin=$(git config --get remote.origin.url 2>/dev/null) && [ -d "$origin" ]; then
        candidates+=("$origin/../shared/toolchains/$kiosk_qt_archive_name")
    fi
    for archive in "${candidates[@]}"; do
        if [ -f "$archive" ]; then
            realpath "$archive"
            return 0
        fi
    done
    echo "The Qt for MinGW archive $kiosk_qt_archive_name was not found; looked at:" >&2
    printf '  %s\n' "${candidates[@]}" >&2
    echo "Set KIOSK_QT_MINGW_ARCHIVE to its path." >&2
    return 1
}

# kiosk_windows_qt: prints the folder of the unpacked Qt, unpacking it first when the archive changed.
kiosk_windows_qt() {
    local archive sum folder=$PWD/build-win-qt
    archive=$(kiosk_find_qt_archive) || return 1
    sum=$(sha256sum "$archive" | cut -d ' ' -f 1)
    if [ "$(cat "$folder/archive.sha256" 2>/dev/null)" != "$sum" ]; then
        rm -rf "$folder"
        mkdir -p "$folder"
        tar -xJf "$archive" -C "$folder"
        echo "$sum" >"$folder/archive.sha256"
    fi
    echo "$folder/qt6.4.2-mingw64"
}
