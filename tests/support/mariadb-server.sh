#!/usr/bin/env bash
# Starts or stops a throwaway MariaDB server on 127.0.0.1 for the tests.
#   mariadb-server.sh start STATE_DIR   writes STATE_DIR/port and STATE_DIR/data
#   mariadb-server.sh stop STATE_DIR
# The server runs as the unprivileged mysql account when started by root, never as a service, and
# reads no configuration of the machine's. It has the user kiosk (password kiosk-pass) with the
# databases library (utf8mb4) and library_gbk (gbk).
set -euo pipefail
action=$1
state=$2
as_server() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u mysql -- "$@"; else "$@"; fi
}

stop() {
    [ -f "$state/data" ] || return 0
    local data
    data=$(cat "$state/data")
    mariadb-admin --no-defaults --socket="$data/server.sock" -u root shutdown >/dev/null 2>&1 || true
    for _ in $(seq 1 100); do [ -e "$data/server.pid" ] || break; sleep 0.1; done
    rm -rf "$data" "$state"
}

start() {
    stop
    mkdir -p "$state"
    local data port
    data=$(mktemp -d /tmp/kiosk-mariadb.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown mysql: "$data"
    echo "$data" >"$state/data"
    as_server mariadb-install-db --no-defaults --datadir="$data/db" --auth-root-authentication-method=normal \
        --skip-test-db >"$data/install.log" 2>&1
    for _ in $(seq 1 20); do
        port=$(shuf -i 20000-60000 -n 1)
        as_server /usr/sbin/mariadbd --no-defaults --datadir="$data/db" --socket="$data/server.sock" \
            --pid-file="$data/server.pid" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
            --log-error="$data/server.log" >/dev/null 2>&1 &
        for _ in $(seq 1 100); do
            mariadb-admin --no-defaults --socket="$data/server.sock" -u root ping >/dev/null 2>&1 && break
            kill -0 $! 2>/dev/null || break
            sleep 0.1
        done
        if mariadb-admin --no-defaults --socket="$data/server.sock" -u root ping >/dev/null 2>&1; then
            echo "$port" >"$state/port"
            mariadb --no-defaults --socket="$data/server.sock" -u root -e "
                CREATE DATABASE library CHARACTER SET utf8mb4;
                CREATE DATABASE library_gbk CHARACTER SET gbk;
                CREATE USER 'kiosk'@'127.0.0.1' IDENTIFIED BY 'kiosk-pass';
                GRANT ALL ON library.* TO 'kiosk'@'127.0.0.1';
                GRANT ALL ON library_gbk.* TO 'kiosk'@'127.0.0.1';"
            echo "MariaDB listening on 127.0.0.1:$port"
            return 0
        fi
    done
    echo "could not start MariaDB; see $data/server.log" >&2
    return 1
}

case "$action" in
start) start ;;
stop) stop ;;
*) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
