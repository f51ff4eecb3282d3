#!/usr/bin/env bash
# Set-up for Debian 12: installs what is missing, builds, then runs the program or the tests.
#   ./build.sh run    build and start the program
#   ./build.sh test   build and run the whole test suite headless
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-run}"

packages=(cmake g++ make qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n libgl1-mesa-dev fonts-noto-cjk fonts-wqy-microhei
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
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
