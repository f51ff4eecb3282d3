#!/usr/bin/env bash
# The Windows build, made on Debian: cross-builds the libraries into the cache (once), then the program and
# its tests, runs the tests under Wine and packs the installer and the portable zip.
#   tools/windows/build.sh [deps] [program] [test] [package]   (no argument: all four, in that order)
#   VELMAR_WINDOWS_CACHE  the cache (default ~/.cache/velmar-windows)
#   VELMAR_WINDOWS_JOBS   parallel jobs (default: the number of cores)
#   VELMAR_STRICT=1       warnings fail the build
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cache="${VELMAR_WINDOWS_CACHE:-$HOME/.cache/velmar-windows}"
jobs="${VELMAR_WINDOWS_JOBS:-$(nproc)}"
prefix="$cache/win64"
build="$root/build-windows"
export VELMAR_WINDOWS_PREFIX="$prefix"
# Wine keeps its own Windows tree in the cache; it starts silently and without a display unless one is given.
export WINEPREFIX="$cache/wine-tests" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$prefix/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"

log() { printf '[windows] %s\n' "$*"; }

step_deps() { "$here/build-deps.sh"; }

step_program() {
    [ -e "$prefix/.built-qt" ] || { echo "the cross-built Qt is missing: run tools/windows/build.sh deps" >&2; exit 1; }
    local strict=OFF
    [ "${VELMAR_STRICT:-0}" = 1 ] && strict=ON
    log "program and tests"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-test.sh" \
        -DWARNINGS_AS_ERRORS="$strict" >/dev/null
    cmake --build "$build" -j"$jobs"
}

# Wine hands no QT_* variable of the host to a Windows program; the tests' Wine tree sets them in its
# registry instead, so every test program and each one it starts runs offscreen. The offscreen platform
# on Windows reads fonts from one folder: the host's fonts, which the Linux tests see, are linked into it.
wine_ready() {
    local fonts="$cache/test-fonts"
    if [ ! -d "$fonts" ]; then
        mkdir -p "$fonts"
        find /usr/share/fonts -type f \( -name '*.ttf' -o -name '*.ttc' -o -name '*.otf' \) -exec ln -sf {} "$fonts/" \;
    fi
    [ -e "$WINEPREFIX/.velmar-ready" ] && return
    log "a Wine tree in $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    local name value
    for name in QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR="$(winepath -w "$fonts" 2>/dev/null)" \
        QT_FORCE_STDERR_LOGGING=1 'QT_LOGGING_RULES=qt.qpa.*=false'; do
        value="${name#*=}"
        # Test results and messages go to the console, not to the debugger's log (QT_FORCE_STDERR_LOGGING).
        wine reg add 'HKCU\Environment' /v "${name%%=*}" /t REG_SZ /d "$value" /f >/dev/null 2>&1
    done
    wineserver -w
    touch "$WINEPREFIX/.velmar-ready"
}

step_test() {
    wine_ready
    log "tests under Wine"
    # One Wine server for the whole run: each test then starts in well under a second.
    wineserver -p 2>/dev/null || true
    # One program run to the end first: programs started together with a server that is still setting up
    # the Wine tree can wait on it for good.
    wine cmd /c exit >/dev/null 2>&1 || true
    local rc=0
    # A test that fails is run once more: under heavy load Wine now and then leaves a starting program
    # waiting on its server; a real failure fails twice.
    (cd "$build" && ctest -j"$jobs" --output-on-failure --repeat until-pass:2) || rc=$?
    wineserver -k || true
    return $rc
}

step_package() { "$here/package.sh" "$build"; }

steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(deps program test package)
for s in "${steps[@]}"; do "step_$s"; done
