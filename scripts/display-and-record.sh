# Shell functions that the demo, the benchmarks and the tests' scripts share. Sourced.

# kiosk_start_xvfb FOLDER WIDTHxHEIGHT: a private X server. Xvfb picks a free display and writes its
# number into FOLDER/display once it is ready; DISPLAY is exported for it, and kiosk_xvfb_pid names
# the server so that the caller can stop it. It does not reset when its last client leaves: the reset
# (which builds the keyboard map again) ran alongside the next program started, and now and then that
# program could not open the display. A server of the same number that was still ending when ours
# started removes our socket as it goes, so the server counts as started only when its socket is
# still there a moment later; otherwise another one is started.
kiosk_start_xvfb() {
    local attempt display
    for attempt in 1 2 3; do
        Xvfb -displayfd 3 -screen 0 "${2}x24" -nolisten tcp -noreset 3>"$1/display" 2>/dev/null &
        kiosk_xvfb_pid=$!
        for _ in $(seq 1 100); do [ -s "$1/display" ] && break; sleep 0.1; done
        display=$(cat "$1/display")
        sleep 0.3
        if [ -n "$display" ] && [ -S "/tmp/.X11-unix/X$display" ] && kill -0 "$kiosk_xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$display"
            return 0
        fi
        kill "$kiosk_xvfb_pid" 2>/dev/null || true
        wait "$kiosk_xvfb_pid" 2>/dev/null || true
    done
    echo "kiosk_start_xvfb: the X server did not start" >&2
    return 1
}

# kiosk_write_record FILE DATA_SOURCE: a registry file whose connection record names the data source,
# with an empty login id and password.
kiosk_write_record() {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n"ODBCNAME"="%s"\r\n"USERNAME"=""\r\n"PASSWORD"=""\r\n\r\n' \
        "$2" >"$1"
}

# kiosk_sqlite_source FOLDER NAME DATABASE: a unixODBC configuration of its own in FOLDER, the SQLite
# driver and one data source NAME on the database file DATABASE, exported (ODBCSYSINI, ODBCINI) for the
# programs started from here on.
kiosk_sqlite_source() {
    printf '[SQLite3]\nDriver=libsqlite3odbc.so\n' >"$1/odbcinst.ini"
    printf '[%s]\nDriver=SQLite3\nDatabase=%s\nNoCreat=1\n' "$2" "$3" >"$1/odbc.ini"
    export ODBCSYSINI=$1 ODBCINI=$1/odbc.ini
}
