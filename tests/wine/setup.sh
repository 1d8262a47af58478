#!/bin/sh
# keskade-setup.exe in a fresh Wine prefix of its own: refused key folders
# and a key folder that cannot be made install nothing; a silent install into
# a folder with a space, whose applet the control panel lists and opens and
# whose host makes the first user from the setup's Name and Company; an
# upgrade while the applet is loaded, which keeps every value and file; and
# the silent uninstall, which keeps the product key and the key folder.
#   setup.sh KESKADE-SETUP.EXE STAGED-FOLDER OBJDUMP CONTROL_PANEL_PROBE.EXE
# STAGED-FOLDER holds the stripped programs the setup was made from. Runs on
# the display DISPLAY names.
set -eu
setup=$1
staged=$2
objdump=$3
probe=$4
here=$(cd "$(dirname "$0")" && pwd)
# Arguments reach Wine's programs decoded from UTF-8, whose ANSI code page
# is then 1252.
export LC_ALL=C.UTF-8
. "$here/../../scripts/product-key.sh"
cpls='HKLM\Software\Microsoft\Windows\CurrentVersion\Control Panel\Cpls'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlane Keskade'

work=$(mktemp -d "${TMPDIR:-/tmp}/keskade-setup-XXXXXX")
# Everything below runs in this prefix, and its server alone is stopped at
# the end, whatever prefix the caller's environment named.
export WINEPREFIX="$work/prefix"
. "$here/../../scripts/wine-server-folder.sh"
finish() {
  stop_wine_server "$WINEPREFIX"
  exec 9>&-
  rm -rf "$work"
}
trap finish EXIT
eval "$(sh "$here/../../scripts/wine-prefix.sh" "$WINEPREFIX")"
drive=$WINEPREFIX/drive_c
# The prefix's server and services stay up for the run, with their output
# going nowhere (scripts/wine-tests.sh says why), and so does its desktop.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
mkfifo "$work/desktop-keeper"
exec 9<>"$work/desktop-keeper"
wine cmd /c pause <"$work/desktop-keeper" >/dev/null 2>&1 &

fail() {
  printf 'setup.sh: %s\n' "$*" >&2
  exit 1
}

# TYPE DATA of a registry value, nothing when it is missing.
value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^    $2    \(REG_[A-Z_]*\)    /\1 /p"
}
expect_value() {
  found=$(value "$1" "$2")
  [ "$found" = "$3" ] || fail "$1\\$2 is \"$found\", not \"$3\""
}
nothing_installed() {
  [ ! -e "$drive/Program Files/Vorlane Keskade" ] || fail "$1: the program folder was made"
  ! wine reg query "$PRODUCT_KEY" >/dev/null 2>&1 || fail "$1: the product key was written"
  [ -z "$(value "$cpls" "Vorlane Keskade")" ] || fail "$1: the applet was registered"
  ! wine reg query "$uninstall" >/dev/null 2>&1 || fail "$1: an uninstaller was registered"
}
run_setup() {
  status=0
  wine "$setup" /S "$@" || status=$?
  echo "$status"
}

# Refused key folders: the check's message aside, each ends with status 2
# before anything is written. The last two are outside the ANSI code page
# (1252 here), the second of them only by its best fit ("a").
while IFS= read -r keydir; do
  status=$(run_setup "/KEYDIR=$keydir")
  [ "$status" = 2 ] || fail "/KEYDIR=$keydir: status $status, not 2"
  nothing_installed "/KEYDIR=$keydir"
done <<'REFUSED'
Keys
\Keys
C:Keys
C:/Keys
C:\
C:
\\server\share
\\server\share\
\\server
C:\Keys\..\Other
C:\Keys\\Other
C:\Ke|ys
C:\Ke?ys
C:\Клю
C:\Kāys
REFUSED
# 176 characters, one too many.
long=$(printf 'C:\\%0173d' 0 | tr 0 k)
status=$(run_setup "/KEYDIR=$long")
[ "$status" = 2 ] || fail "a KeyDir of 176 characters: status $status, not 2"
nothing_installed "a KeyDir of 176 characters"

# A key folder of 175 characters, one of them outside ASCII but in the code
# page, passes the check, but a file stands where its parent folder would
# be: status 3, and nothing installed.
: >"$drive/blocker"
blocked=$(printf 'C:\\blocker\\Schlüssel%0155d' 0 | tr 0 k)
status=$(run_setup "/KEYDIR=$blocked")
[ "$status" = 3 ] || fail "a key folder that cannot be made: status $status, not 3"
nothing_installed "a key folder that cannot be made"

# A silent install into a folder with a space, run from a batch file: an
# argument that wine itself passed would arrive quoted whole, and the setup
# would ignore such a /D= without a word. /NAME= wins over the machine's
# registered owner; without /COMPANY= the registered organization is taken.
folder='C:\Program Files\Keskade Test Folder'
keydir='C:\Shared Keys\Keskade'
installed="$drive/Program Files/Keskade Test Folder"
keys="$drive/Shared Keys/Keskade"
NAME='Ada Lovelace'
COMPANY='Analytical Engines'
owner='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
wine reg add "$owner" /v RegisteredOwner /d "Machine Owner" /f >/dev/null
wine reg add "$owner" /v RegisteredOrganization /d "$COMPANY" /f >/dev/null
printf '@"%s" /S "/NAME=%s" /KEYDIR="%s\\" /D=%s\r\n@exit /b %%errorlevel%%\r\n' \
  "$(winepath -w "$setup")" "$NAME" "$keydir" "$folder" >"$work/install.bat"
status=0
wine cmd /c "$(winepath -w "$work/install.bat")" || status=$?
[ "$status" = 0 ] || fail "the silent install: status $status"
for program in keskade.cpl keskade-control.exe; do
  cmp -s "$staged/$program" "$installed/$program" || fail "$program is not the stripped one"
  sections=$("$objdump" -h "$staged/$program")
  echo "$sections" | grep -q '\.gnu_debuglink' || fail "$program has no .gnu_debuglink"
  ! echo "$sections" | grep -q '\.debug_' || fail "$program keeps debug sections"
done
[ -f "$installed/uninstall.exe" ] || fail "no uninstaller"
[ -d "$keys" ] || fail "the key folder was not made"
# The trailing backslash of /KEYDIR= is dropped.
expect_value "$PRODUCT_KEY" KeyDir "REG_SZ $keydir"
expect_value "$PRODUCT_KEY" Name "REG_SZ $NAME"
expect_value "$PRODUCT_KEY" Company "REG_SZ $COMPANY"
expect_value "$cpls" "Vorlane Keskade" "REG_SZ $folder\\keskade.cpl"
while IFS='|' read -r name expected; do
  expect_value "$uninstall" "$name" "$expected"
done <<VALUES
DisplayName|REG_SZ Vorlane Keskade
DisplayVersion|REG_SZ $(sed -n 's/^project(VorlaneKeskade VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
Publisher|REG_SZ Tessorin
DisplayIcon|REG_SZ $folder\\keskade.cpl,0
InstallLocation|REG_SZ $folder
UninstallString|REG_SZ "$folder\\uninstall.exe"
QuietUninstallString|REG_SZ "$folder\\uninstall.exe" /S
NoModify|REG_DWORD 0x1
NoRepair|REG_DWORD 0x1
VALUES
size=$(value "$uninstall" EstimatedSize)
case "$size" in
  "REG_DWORD 0x"*) [ $((${size#REG_DWORD })) -ge 1000 ] || fail "EstimatedSize $size is not the program's KB" ;;
  *) fail "EstimatedSize is \"$size\", not a DWORD" ;;
esac

# The control panel lists the applet from its registration and opens it.
wine control.exe &
panel=$!
wine "$probe" --open-from "Wine Control Panel" "Vorlane Keskade" "Vorlane Keskade Configuration" \
  "Current User" "User Profiles" "File Overwrite" "Default Algorithm" "About Vorlane Keskade"
wait "$panel"

# The installed host and applet make the first user from the setup's values.
export NAME COMPANY KEYDIR="$keydir"
(cd "$here" && wine "$installed/keskade-control.exe" --script installed-user.scenario)
cp "$keys/$NAME.key" "$keys/$NAME.kkb"
wine reg export "$PRODUCT_KEY" "$(winepath -w "$work/product-key.reg")" /y >/dev/null
cp -p "$keys/$NAME.key" "$work/user.key"

# An upgrade without switches while the host has the applet open: it goes
# into the last install's folder, keeps every value, and sets both loaded
# files aside until the next start.
wine "$installed/keskade-control.exe" >/dev/null &
host=$!
wine "$probe" --wait "Vorlane Keskade Configuration"
status=$(run_setup)
[ "$status" = 0 ] || fail "the upgrade: status $status"
[ ! -e "$drive/Program Files/Vorlane Keskade" ] || fail "the upgrade went to the default folder"
for program in keskade.cpl keskade-control.exe; do
  cmp -s "$staged/$program" "$installed/$program" || fail "the upgrade did not replace the loaded $program"
done
aside=$(find "$installed" -name '*.tmp' | wc -l)
[ "$aside" = 2 ] || fail "the loaded files were not set aside ($aside files)"
wine "$probe" "Vorlane Keskade Configuration" \
  "Current User" "User Profiles" "File Overwrite" "Default Algorithm" "About Vorlane Keskade"
wait "$host"
wineboot -r >/dev/null 2>&1
[ -z "$(find "$installed" -name '*.tmp')" ] || fail "the files set aside outlived the next start"
wine reg export "$PRODUCT_KEY" "$(winepath -w "$work/upgraded.reg")" /y >/dev/null
cmp -s "$work/product-key.reg" "$work/upgraded.reg" || fail "the upgrade changed the product key"
cmp -s "$work/user.key" "$keys/$NAME.key" || fail "the upgrade changed the key file"
expect_value "$uninstall" InstallLocation "REG_SZ $folder"

# The silent uninstall goes on in a copy of itself after it returns: the
# last thing it does is remove its Add/Remove entry.
wine "$installed/uninstall.exe" /S
waited=0
while wine reg query "$uninstall" >/dev/null 2>&1; do
  [ "$waited" -lt 120 ] || fail "the uninstaller did not finish"
  sleep 0.5
  waited=$((waited + 1))
done
[ ! -e "$installed" ] || fail "the uninstaller left the program folder:" "$(ls -A "$installed")"
[ -z "$(value "$cpls" "Vorlane Keskade")" ] || fail "the uninstaller left the registration"
wine reg export "$PRODUCT_KEY" "$(winepath -w "$work/uninstalled.reg")" /y >/dev/null 2>&1 ||
  fail "the uninstaller removed the product key"
cmp -s "$work/product-key.reg" "$work/uninstalled.reg" || fail "the uninstaller changed the product key"
cmp -s "$work/user.key" "$keys/$NAME.key" || fail "the uninstaller changed the key file"
cmp -s "$work/user.key" "$keys/$NAME.kkb" || fail "the uninstaller changed the backup"
