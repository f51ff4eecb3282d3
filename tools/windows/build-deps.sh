#!/usr/bin/env bash
# Cross-builds, once, what the Windows program links: SQLite, zlib, libsodium, libxlsxwriter and the Qt
# modules it uses, all from Debian's source packages, into one prefix inside the cache. A part whose stamp
# is present is not built again; removing the cache folder starts over.
#   VELMAR_WINDOWS_CACHE  the cache (default ~/.cache/velmar-windows)
#   VELMAR_WINDOWS_JOBS   parallel jobs (default: the number of cores)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${VELMAR_WINDOWS_CACHE:-$HOME/.cache/velmar-windows}"
jobs="${VELMAR_WINDOWS_JOBS:-$(nproc)}"
prefix="$cache/win64"
src="$cache/src"
work="$cache/work"
host=x86_64-w64-mingw32
export VELMAR_WINDOWS_PREFIX="$prefix"
mkdir -p "$prefix" "$src" "$work"

log() { printf '[windows] %s\n' "$*"; }
stamp() { echo "$prefix/.built-$1"; }

# Debian's source package NAME, unpacked with its patches into $src; prints the folder.
fetch_source() {
    local name="$1" dsc
    if ! ls -d "$src/$name"-*/ >/dev/null 2>&1; then
        (cd "$src" && apt-get source -q --download-only "$name" >/dev/null 2>&1)
        dsc="$(ls "$src/$name"_*.dsc | head -1)"
        (cd "$src" && dpkg-source --no-check -x "$dsc" >/dev/null)
    fi
    ls -d "$src/$name"-*/ | head -1 | sed 's:/$::'
}

cross_cmake() {
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@"
}

build_sqlite() {
    [ -e "$(stamp sqlite)" ] && return
    log "SQLite"
    local dir b
    dir="$(fetch_source sqlite3)"
    b="$work/sqlite" && rm -rf "$b" && mkdir -p "$b"
    # The amalgamation is generated on the host (it needs tclsh), then compiled for Windows.
    (cd "$b" && "$dir/configure" --disable-tcl >/dev/null && make -s sqlite3.c sqlite3.h >/dev/null)
    # Debian's own compile and configure options (FTS5 among them), so the driver behaves as on Linux.
    local defs=(-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5
        -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY
        -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
        -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1
        -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000
        -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_ENABLE_LOAD_EXTENSION)
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
    $host-gcc-posix -O2 -fno-strict-aliasing "${defs[@]}" "-DSQLITE_API=__declspec(dllexport)" -shared \
        -o "$prefix/bin/libsqlite3-0.dll" -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" "$b/sqlite3.c"
    cp "$b/sqlite3.h" "$dir/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null || cp "$b/sqlite3.h" "$prefix/include/"
    [ -e "$b/sqlite3ext.h" ] && cp "$b/sqlite3ext.h" "$prefix/include/"
    touch "$(stamp sqlite)"
}

build_zlib() {
    [ -e "$(stamp zlib)" ] && return
    log "zlib"
    local dir
    dir="$(fetch_source zlib)"
    # A static library: Debian's source lacks the Windows resource files that the DLL build wants.
    local b="$work/zlib" f
    rm -rf "$b" && mkdir -p "$b"
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
        $host-gcc-posix -O2 -c "$dir/$f.c" -o "$b/$f.o"
    done
    $host-ar rcs "$prefix/lib/libz.a" "$b"/*.o
    cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
    touch "$(stamp zlib)"
}

build_sodium() {
    [ -e "$(stamp sodium)" ] && return
    log "libsodium"
    local dir b
    dir="$(fetch_source libsodium)"
    b="$work/sodium" && rm -rf "$b" && mkdir -p "$b"
    [ -x "$dir/configure" ] || (cd "$dir" && autoreconf -fi >/dev/null 2>&1)
    cd "$b"
    "$dir/configure" --host=$host CC=$host-gcc-posix --prefix="$prefix" --disable-static --enable-shared >/dev/null
    make -s -j"$jobs" >/dev/null 2>&1
    make -s install >/dev/null
    cd - >/dev/null
    touch "$(stamp sodium)"
}

build_xlsxwriter() {
    [ -e "$(stamp xlsxwriter)" ] && return
    log "libxlsxwriter"
    local dir b
    dir="$(fetch_source libxlsxwriter)"
    b="$work/xlsxwriter" && rm -rf "$b"
    cross_cmake -S "$dir" -B "$b" -DBUILD_SHARED_LIBS=ON -DZLIB_ROOT="$prefix" >/dev/null
    cmake --build "$b" -j"$jobs" >/dev/null
    cmake --install "$b" >/dev/null
    touch "$(stamp xlsxwriter)"
}

build_qt() {
    [ -e "$(stamp qt)" ] && return
    log "Qt (the long part)"
    local dir b
    dir="$(fetch_source qt6-base)"
    b="$work/qtbase"
    # Debian's host Qt (same version) supplies moc, rcc and uic. Only what the program uses is built.
    cross_cmake -S "$dir" -B "$b" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop -DFEATURE_vulkan=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_accessibility=ON \
        -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF \
        -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
        -DFEATURE_system_zlib=OFF -DFEATURE_zstd=OFF -DFEATURE_testlib_selfcover=OFF -DFEATURE_androiddeployqt=OFF \
        -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" >"$work/qt-configure.log"
    cmake --build "$b" -j"$jobs" >"$work/qt-build.log" 2>&1 || { tail -40 "$work/qt-build.log"; exit 1; }
    cmake --install "$b" >/dev/null
    touch "$(stamp qt)"
}

for part in "${@:-sqlite zlib sodium xlsxwriter qt}"; do
    for p in $part; do "build_$p"; done
done
log "cross prefix ready: $prefix"
