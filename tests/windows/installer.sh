#!/usr/bin/env bash
# installer.sh WINE_RUN SETUP_EXE OUT_DIR
# Installs Lumarind Browser silently for the user under Wine, checks the
# program, its Start-menu entry and its uninstall entry, then uninstalls it
# silently and checks that all three are gone. 77 (skipped) without Wine.
set -uo pipefail
wine_run=$1 setup=$2 out=$3
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$out"
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$wine_run")/.." && pwd)/build/windows/wine}
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\LumarindBrowser'

"$wine_run" "$setup" /S
status=$?
[ $status -eq 77 ] && { echo "skipped: Wine could not start"; exit 77; }
[ $status -eq 0 ] || fail "the installer ended with status $status"
wineserver -w
local_data=$("$wine_run" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
programs=$("$wine_run" cmd /c echo %APPDATA% | tr -d '\r')'\Microsoft\Windows\Start Menu\Programs'
folder=$(winepath -u "$local_data\\Programs\\Lumarind Browser")
menu=$(winepath -u "$programs\\Lumarind Browser.lnk")
[ -f "$folder/lumarind.exe" ] || fail "lumarind.exe is not in $folder"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller in $folder"
[ -f "$menu" ] || fail "no Start-menu entry $menu"
"$wine_run" reg query "$key" /v UninstallString >"$out/reg.txt" 2>&1 || fail "no uninstall entry"
echo "installed: $folder, Start-menu entry, uninstall entry"

# _?= runs the uninstaller in place, so it finishes before it returns.
"$wine_run" "$folder/uninstall.exe" /S "_?=$local_data\\Programs\\Lumarind Browser" ||
  fail "the uninstaller failed"
wineserver -w
[ ! -e "$folder/lumarind.exe" ] || fail "lumarind.exe is still installed"
[ ! -e "$menu" ] || fail "the Start-menu entry is still there"
"$wine_run" reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
rm -f "$folder/uninstall.exe"
rmdir "$folder" 2>/dev/null
echo "uninstalled"
