#!/usr/bin/env bash
# The Windows tests' Wine: one private prefix and one wineserver for a whole test run.
#   wine.sh start STATE             a fresh prefix in STATE/prefix, a private zh_CN.UTF-8 locale (code
#                                   page 936 for Wine's ANSI functions) and a wineserver kept running
#   wine.sh stop STATE              stops that wineserver
#   wine.sh run STATE ARCH QT PROGRAM [ARGUMENT...]
#                                   runs a Windows program built for ARCH (x86_64 or i686) there, with
#                                   the Qt DLLs of QT/bin and the offscreen platform, and an ODBC
#                                   configuration of its own for the host's unixODBC of the program's
#                                   width, which Wine's odbc32 reaches: the SQLite data source LibODBC
#                                   in a folder named to the program by KIOSK_TEST_ODBC_FOLDER, with
#                                   the driver manager's trace beside it
set -euo pipefail
command=$1
state=$(realpath -m "$2")
shift 2

export WINEPREFIX=$state/prefix WINEARCH=win64 WINEDEBUG=${KIOSK_WINEDEBUG:--all}
# No Mono or Gecko installer at the first start, and no debugger that waits for a user at a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Wine with the private locale; the shell itself keeps its own.
in_locale() {
    LOCPATH=$state/locale LC_ALL=zh_CN.UTF-8 "$@"
}

# A host path as Wine's Z: drive shows it.
windows_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}

case $command in
start)
    wineserver -k 2>/dev/null || true
    rm -rf "$state"
    mkdir -p "$state/locale"
    localedef -i zh_CN -f UTF-8 "$state/locale/zh_CN.UTF-8"
    mkdir "$state/prefix"
    # Nothing that stays running may hold the caller's output open: CTest waits for its end.
    wineserver -p </dev/null >/dev/null 2>&1
    in_locale wine wineboot -i </dev/null >/dev/null 2>&1
    # The prefix is ready when its registry answers.
    in_locale wine reg query 'HKLM\Software' </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k 2>/dev/null || true
    ;;
run)
    arch=$1
    qt=$2
    program=$3
    shift 3
    # A 32-bit program reaches the host's 32-bit driver manager, which loads 32-bit drivers only.
    case $arch in
    x86_64) driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so ;;
    i686) driver=/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so ;;
    *)
        echo "unknown architecture: $arch" >&2
        exit 2
        ;;
    esac
    odbc=$(mktemp -d)
    trap 'rm -rf "$odbc"' EXIT
    printf '[ODBC]\nTrace=Yes\nTraceFile=%s/trace.log\n\n[SQLite3]\nDriver=%s\n' "$odbc" "$driver" \
        >"$odbc/odbcinst.ini"
    printf '[LibODBC]\nDriver=SQLite3\nDatabase=%s/library.db\n' "$odbc" >"$odbc/odbc.ini"
    export ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini KIOSK_TEST_ODBC_FOLDER=$odbc
    export WINEPATH
    WINEPATH=$(windows_path "$qt/bin")
    # QTest reports to the debugger when no console window is open, unless QT_FORCE_STDERR_LOGGING
    # is set. Wine leaves the QT_ variables of the host out of a program's environment and hands
    # WINEQT_... over as QT_....
    export WINEQT_FORCE_STDERR_LOGGING=1
    # MinGW's C runtime ends lines with CR LF; CTest and its readers want LF.
    in_locale wine "$program" -platform offscreen "$@" </dev/null 2>&1 | sed -u 's/\r$//'
    exit "${PIPESTATUS[0]}"
    ;;
*)
    echo "usage: $0 start|stop|run STATE ..." >&2
    exit 2
    ;;
esac
