#!/usr/bin/env bash
# Set-up for Debian 12: installs what is missing, builds, then runs the program or the tests.
#   ./build.sh run    build and start the program
#   ./build.sh test   build and run the whole test suite headless
#   ./build.sh windows  cross-build for Windows, run its tests under Wine, make the installer and portable zip
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-run}"

if [ "$mode" = windows ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    # Qt's, SQLite's and the libraries' Windows builds start from Debian's source packages.
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        src=/etc/apt/sources.list.d/velmar-deb-src.sources
        if [ -e /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$src" >/dev/null
        else
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/velmar-deb-src.list >/dev/null
        fi
        $sudo apt-get update
    fi
    windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 nsis zip dpkg-dev tcl autoconf
                      automake libtool qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-wqy-microhei
                      imagemagick xvfb xauth)
    missing=()
    for p in "${windows_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
    exec tools/windows/build.sh
fi

packages=(cmake g++ make qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql postgresql qt6-translations-l10n libgl1-mesa-dev fonts-noto-cjk fonts-wqy-microhei
          xvfb xauth imagemagick poppler-utils sqlite3 libsqlite3-dev libsodium-dev libxlsxwriter-dev zlib1g-dev unzip clang-format universal-ctags dpkg-dev file desktop-file-utils appstream)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# CI sets VELMAR_STRICT=1: warnings fail the build there.
strict=OFF
[ "${VELMAR_STRICT:-0}" = 1 ] && strict=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS="$strict"
cmake --build build -j"$(nproc)"

case "$mode" in
run)
    exec build/bin/velmar
    ;;
test)
    cd build
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
    ;;
*)
    echo "usage: $0 run|test|windows" >&2
    exit 2
    ;;
esac
