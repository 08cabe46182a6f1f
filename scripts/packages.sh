# Installs the Debian packages a set-up script needs, when any is missing. Sourced by the set-up
# scripts; safe to run again.

# What building the program takes.
KIOSK_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libxcb1-dev
    unixodbc unixodbc-dev
)
# What the demo adds on a desktop: the SQLite driver and shell for its library, and the Chinese face.
KIOSK_DEMO_DESKTOP_PACKAGES=(
    "${KIOSK_BUILD_PACKAGES[@]}"
    libsqliteodbc sqlite3 fonts-arphic-uming
)
# What it adds to show every window without a display: Xvfb, xdotool, ImageMagick and the PostgreSQL
# driver for its slow data source.
KIOSK_DEMO_PACKAGES=(
    "${KIOSK_DEMO_DESKTOP_PACKAGES[@]}"
    xvfb xdotool imagemagick odbc-postgresql
)
# What the Windows builds add: the cross compilers for 64-bit and 32-bit Windows; to run their tests,
# Wine with its 32-bit side and the host's 32-bit driver manager and SQLite driver, which 32-bit
# programs reach, and the locale sources for the private zh_CN.UTF-8 locale that gives Wine code page
# 936; xz to unpack the Qt archives; wixl and msitools to make the installers.
KIOSK_WINDOWS_PACKAGES=(
    "${KIOSK_BUILD_PACKAGES[@]}"
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    wine wine64 wine32:i386 libodbc2:i386 libsqliteodbc:i386
    locales xz-utils wixl msitools
)

# What the tests add: the servers and drivers they run against, the tools they drive and check with.
KIOSK_TEST_PACKAGES=(
    "${KIOSK_DEMO_PACKAGES[@]}"
    odbc-mariadb postgresql mariadb-server
    x11-utils x11-xserver-utils openbox
    dbus at-spi2-core python3-gi gir1.2-atspi-2.0
    clang libclang-rt-14-dev valgrind
    debhelper dpkg-dev lintian desktop-file-utils appstream
    "${KIOSK_WINDOWS_PACKAGES[@]}"
)

# kiosk_install_packages [PACKAGE...]: the tests' packages when none are named. What it says goes to
# stderr, so that a script's own output stays its own.
kiosk_install_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${KIOSK_TEST_PACKAGES[@]}")
    local missing=()
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    # Packages named with :i386 need that architecture known to dpkg before the package lists are read.
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=300 "${missing[@]}" >&2
}
