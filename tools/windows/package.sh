#!/usr/bin/env bash
# Packs the Windows build: a folder with the program, the DLLs it loads (found by reading each file's
# imports), Qt's plug-ins, the toolkit's Chinese translation and a fallback CJK font; then the NSIS installer
# velmar-<version>-setup.exe and the portable zip velmar-<version>-portable.zip, both in the build folder.
#   tools/windows/package.sh BUILD_FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
cache="${VELMAR_WINDOWS_CACHE:-$HOME/.cache/velmar-windows}"
prefix="$cache/win64"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
stage="$build/stage/velmar"
search=("$prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

rm -rf "$build/stage" && mkdir -p "$stage"
cp "$build/bin/velmar.exe" "$stage/"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/sqldrivers" "$stage/plugins/styles" "$stage/plugins/imageformats"
cp "$prefix/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$prefix/plugins/sqldrivers/qsqlite.dll" "$stage/plugins/sqldrivers/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
cp "$prefix/plugins/imageformats/qico.dll" "$prefix/plugins/imageformats/qjpeg.dll" "$stage/plugins/imageformats/"

# Every DLL that the program or a plug-in imports and that Windows itself does not ship.
declare -A seen=()
add_imports() {
    local file="$1" dll found dir
    while read -r dll; do
        [ -n "${seen[${dll,,}]:-}" ] && continue
        seen[${dll,,}]=1
        found=""
        for dir in "${search[@]}"; do
            if [ -e "$dir/$dll" ]; then found="$dir/$dll" && break; fi
        done
        [ -z "$found" ] && continue
        cp "$found" "$stage/"
        add_imports "$found"
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
}
for f in "$stage/velmar.exe" "$stage"/plugins/*/*.dll; do add_imports "$f"; done

x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/plugins/*/*.dll

# Qt looks for its plug-ins and translations beside the program.
printf '[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n' > "$stage/qt.conf"
mkdir -p "$stage/translations" "$stage/fonts"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
# Used for print and PDF only when Windows has neither Microsoft YaHei nor SimSun.
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$stage/fonts/"
cp /usr/share/doc/fonts-wqy-microhei/copyright "$stage/fonts/wqy-microhei-copyright.txt"

# The program's icon for the installer, the Start-menu entry and Explorer, painted by the program's own
# icon tool (run under Wine) and packed into one .ico.
icons="$build/icons"
rm -rf "$icons"
export WINEPREFIX="${WINEPREFIX:-$cache/wine-tests}" WINEDEBUG=-all WINEPATH="${search[0]};${search[1]};${search[2]}"
wine "$build/bin/genappicons.exe" "$(winepath -w "$icons")" >/dev/null 2>&1
sizes=()
for size in 16 24 32 48 64 128 256; do sizes+=("$icons/hicolor/${size}x$size/apps/velmar.png"); done
convert "${sizes[@]}" "$stage/velmar.ico"

rm -f "$build/velmar-$version-portable.zip"
(cd "$build/stage" && zip -qr "$build/velmar-$version-portable.zip" velmar)
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$build/velmar-$version-setup.exe" \
    -DICON="$stage/velmar.ico" "$here/velmar.nsi"
echo "[windows] $build/velmar-$version-setup.exe"
echo "[windows] $build/velmar-$version-portable.zip"
