#!/usr/bin/env bash
# The Windows installer under Wine, run as users run it, each scope in a
# fresh prefix:
#   per user, silent: files, the per-user keys, the "Installed apps" entry,
#     the handler's path as the shell finds it, every example thumbnailed
#     from it byte for byte as the Linux vfkthumb does it (made from the DLL
#     the class names: Wine's COM does not see one user's classes),
#     vfkthumb.exe doctor; run twice (one entry, one folder); upgraded while
#     another process holds the DLL (moved aside, nothing left for a restart
#     a standard user cannot schedule, removed by the next install); a
#     machine-wide install beside it, removed by hand; uninstalled while the
#     DLL is held (the rest removed at the next logon by the folder's own
#     uninstaller), also from a long folder named with %USERNAME%, which
#     no command interpreter may expand; a stale folder (installed again
#     elsewhere) uninstalled, leaving the registered install whole;
#   all users, silent, /D= a folder with spaces and non-ASCII letters: the
#     same machine-wide, every example thumbnailed through the shell's path
#     byte for byte as the Linux vfkthumb does it, doctor healthy; a per-user
#     install and uninstall beside it leave the machine-wide one intact;
#     both uninstalled by hand (uninstall.exe /S from its folder, no scope);
#     uninstalled from "Installed apps" after another program changed the
#     documents' type, and after a handler key was deleted by hand; and
#     through another name of its folder (drive Z:);
#   the installer's version resource and its manifest; its Arm64 files,
#     which only Arm64 Windows gets (no Wine here runs the installer there),
#     read from the installer itself: Arm64 programs in bin-arm64, beside
#     the x86 ones in bin-x86; each uninstall leaves
#   HKEY_CURRENT_USER\Software and HKEY_LOCAL_MACHINE\Software (both views)
#   as they were before the install, and no folder.
# The 32-bit files are installed and checked where this machine can execute
# 32-bit programs (Wine's 32-bit half); elsewhere Windows' 32-bit half is
# missing from the prefix and the installer leaves them out, as on Windows
# without WoW64.
#   windows_installer.sh INSTALLER WINDOWS_BUILD LINUX_BUILD VERSION
set -euo pipefail
installer=$(realpath "$1")
windows=$(cd "$2" && pwd)
linux=$(cd "$3" && pwd)
version=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../wine/wine_test.bash
source "$root/tests/wine/wine_test.bash"
wine=$root/scripts/wine-run.sh
client=$windows/shell_client.exe
work=$windows/installer-test
rm -rf "$work"
mkdir -p "$work"
if "$root/scripts/can-run-x86.sh" 2>/dev/null; then x86=true; else x86=false; fi
export LC_ALL=C.UTF-8 # file names with non-ASCII letters, to and from Wine

# Failures are kept in a file: some are found inside command substitutions.
fail() {
  echo "FAIL: $*" | tee -a "$work/failures" >&2
}

# A prefix of its own for each scope, removed at the end, with the keys
# every Windows user profile has.
fresh_prefix() {
  export VFK_WINEPREFIX=$work/$1-prefix
  local key
  for key in 'HKCU\Software\Classes\CLSID' \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'; do
    "$wine" reg add "$key" /f /reg:64 >/dev/null
  done
  idle
}
# The Windows name of a path inside the prefix's drive C:.
c_name() {
  local inside=${1#"$VFK_WINEPREFIX/drive_c/"}
  printf 'C:\\%s' "${inside//\//\\}"
}
trap 'idle 2>/dev/null || true; rm -rf "$work"' EXIT
# Waits until every program of the prefix has ended (an uninstaller runs on
# from a copy of itself after it returns).
idle() { bash -c 'source "$1/scripts/wine.bash"; wine_server -w' _ "$root"; }

run() {
  local status=0
  "$wine" "$@" >/dev/null 2>&1 || status=$?
  idle
  return $status
}

# exported KEY VIEW: reg.exe's export of KEY, as UTF-8 text with LF lines;
# status 1 when the key is not there. Any other failure of reg.exe is
# reported, and counted as a failure of the test. A read that Wine's client
# drop ended ("wine client error": a connection reset by a server that was
# ending as reg.exe started) is read again, up to three times in all.
exported() {
  local part=$work/export.reg answer status attempt
  for attempt in 1 2 3; do
    status=0
    answer=$("$wine" reg export "$1" "$(windows_name "$part")" /y "$2" 2>&1) || status=$?
    if ((status == 0)) || [[ $answer != *"wine client error"* ]]; then break; fi
    echo "windows_installer: reg export $1 $2, attempt $attempt: Wine's client drop: $answer" >&2
  done
  if ((status != 0)); then
    [[ $answer == *"$not_found"* ]] || fail "reg export $1 $2 (status $status): $answer"
    return 1
  fi
  iconv -f UTF-16LE -t UTF-8 "$part" | tr -d '\r'
}

# The trees an uninstall must leave as it found them.
snapshot() {
  local key
  : >"$1"
  for key in 'HKCU\Software' 'HKLM\Software'; do exported "$key" /reg:64 >>"$1"; done
}

# A value's data (NAME empty: the default value), read from reg.exe's
# export, which keeps every character: strings as they are, numbers as 0x…,
# lists of strings joined by "|".
value() {
  local key=$1 name=${2:-} view=${3:-/reg:64} text
  text=$(exported "$key" "$view") || return 0
  python3 -c '
import re, sys
name, key = sys.argv[1], sys.argv[2]
lines = re.sub(r"\\\n\s*", "", sys.stdin.read()).split("\n")
wanted = "@" if not name else "\"" + name + "\""
inside = False
for line in lines:
    if line.startswith("["):
        inside = line[1:-1].lower() == key.lower()
    elif inside and line.startswith(wanted + "="):
        data = line[len(wanted) + 1:]
        if data.startswith("dword:"):
            print(hex(int(data[6:], 16)))
        elif data.startswith("hex(7):"):
            text = bytes(int(b, 16) for b in data[7:].split(",")).decode("utf-16-le")
            print(text.replace("\0", "|"))
        else:
            print(re.sub(r"\\(.)", r"\1", data[1:-1]))
' "$name" "$(sed -e 's/^HKLM/HKEY_LOCAL_MACHINE/' -e 's/^HKCU/HKEY_CURRENT_USER/' <<<"$key")" \
    <<<"$text"
}
expect_value() {
  local want=$1 got
  shift
  got=$(value "$@")
  [[ $got == "$want" ]] || fail "$1 ${2:-(default)}: '$got', expected '$want'"
}

vfk_class='{520253B3-A2A2-4A9E-9FD6-54A1FD2EE8E9}'
vfq_class='{E9F2C83C-FF7E-45FF-8452-36E2503CD8CB}'
handler='{e357fccd-a995-4576-b01f-234630154e96}'
vfk_preview='{0F7ED916-FE75-4656-91B4-E5F872879BC6}'
vfq_preview='{41634EF9-72F2-42CF-83F7-3494166F1A1C}'
preview_handler='{8895b1c6-b41f-4c1c-a562-0d564250836f}'

# check_install DIR SCOPE: what an install into DIR (a Unix path) for SCOPE
# (CurrentUser or AllUsers) leaves.
check_install() {
  local dir=$1 scope=$2 hive bits file
  if [[ $scope == CurrentUser ]]; then hive=HKCU; else hive=HKLM; fi
  bits=(bin)
  if $x86; then bits+=(bin-x86); fi
  for file in "${bits[@]/%//VfkThumbDll.dll}" "${bits[@]/%//vfkthumb.exe}" \
    share/vfkthumb/sample.vfk share/vfkthumb/sample.vfq uninstall.exe; do
    [[ -f $dir/$file ]] || fail "$scope: no $file in $dir"
  done
  if ! $x86 && [[ -e $dir/bin-x86 ]]; then
    fail "$scope: 32-bit files where Windows has no 32-bit half"
  fi
  [[ ! -e $dir/bin-arm64 ]] || fail "$scope: Arm64 files on x64 Windows"

  local classes="$hive\\Software\\Classes" dll
  dll=$(c_name "$dir/bin/VfkThumbDll.dll")
  for class in "$vfk_class" "$vfq_class" "$vfk_preview" "$vfq_preview"; do
    expect_value "$dll" "$classes\\CLSID\\$class\\InprocServer32"
    expect_value Apartment "$classes\\CLSID\\$class\\InprocServer32" ThreadingModel
    # Wine's per-user classes have one view for both bitnesses: there the
    # 32-bit registration, made second, names its own DLL.
    if $x86 && [[ $scope == AllUsers ]]; then
      expect_value "$(c_name "$dir/bin-x86/VfkThumbDll.dll")" \
        "$classes\\CLSID\\$class\\InprocServer32" '' /reg:32
    fi
  done
  expect_value "$vfk_class" "$classes\\.vfk\\shellex\\$handler"
  expect_value "$vfq_class" "$classes\\.vfq\\shellex\\$handler"
  # The preview handlers: run by the shell's 64-bit preview host, listed.
  expect_value "$vfk_preview" "$classes\\.vfk\\shellex\\$preview_handler"
  expect_value "$vfq_preview" "$classes\\.vfq\\shellex\\$preview_handler"
  expect_value '{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}' "$classes\\CLSID\\$vfk_preview" AppID
  if $x86 && [[ $scope == AllUsers ]]; then
    expect_value '{534A1E02-D58F-44f0-B58B-36CBED287C7C}' "$classes\\CLSID\\$vfk_preview" AppID \
      /reg:32
  fi
  local previews="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers"
  expect_value 'Preview of .vfk documents' "$previews" "$vfk_preview"
  expect_value 'Preview of .vfq documents' "$previews" "$vfq_preview"

  local entry="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vfkthumb"
  local uninstaller
  uninstaller="\"$(c_name "$dir/uninstall.exe")\" /$scope"
  expect_value vfkthumb "$entry" DisplayName
  expect_value "$version" "$entry" DisplayVersion
  expect_value "vfkthumb developers" "$entry" Publisher
  expect_value "$(c_name "$dir")" "$entry" InstallLocation
  expect_value "$uninstaller" "$entry" UninstallString
  expect_value "$uninstaller /S" "$entry" QuietUninstallString
  expect_value 0x1 "$entry" NoModify
  expect_value 0x1 "$entry" NoRepair
  [[ $(value "$entry" EstimatedSize) =~ ^0x[0-9a-f]+$ ]] || fail "$scope: no EstimatedSize"

  # The doctor, healthy. Wine's COM does not see classes registered for one
  # user, so there it cannot make the sample thumbnails (0x80040154).
  local report status=0
  report=$("$wine" "$dir/bin/vfkthumb.exe" doctor | tr -d '\r') || status=$?
  if [[ $scope == CurrentUser ]]; then
    report=$(grep -v 'through COM (0x80040154)$' <<<"$report")
    status=0
  fi
  if ((status != 0)) || grep -qE '^(PROBLEM|unknown) ' <<<"$report"; then
    fail "$scope: vfkthumb.exe doctor (status $status): $report"
  fi
}

# check_removed DIR BEFORE: the folder is gone and the registry as before.
check_removed() {
  local dir=$1 before=$2
  [[ ! -e $dir ]] || fail "$dir is left after uninstall: $(find "$dir" | head -5)"
  snapshot "$work/after.reg"
  if ! diff -q "$before" "$work/after.reg" >/dev/null; then
    fail "the registry differs after uninstall: $(diff "$before" "$work/after.reg" | head -20)"
  fi
}

# The installer's own version resource.
resources=$(x86_64-w64-mingw32-windres -i "$installer" -O rc 2>&1 || true)
for field in FileVersion ProductVersion; do
  grep -qF "VALUE \"$field\", \"$version\"" <<<"$resources" ||
    fail "the installer's $field is not $version"
done

# The programs the installer lays down on Arm64 Windows, each of its
# folder's machine (the PE header's field, in hex). (Its bin folder has two
# sources, the x64 files and those of 32-bit Windows, which unpack as one.)
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}
contents=$work/contents
7zz x -y -o"$contents" "$installer" 'bin-x86/*' 'bin-arm64/*' >/dev/null ||
  fail "7zz could not unpack the installer"
for folder in bin-x86:014c bin-arm64:aa64; do
  for file in VfkThumbDll.dll vfkthumb.exe; do
    path=$contents/${folder%%:*}/$file
    if [[ ! -f $path ]]; then
      fail "the installer holds no ${folder%%:*}\\$file"
    elif [[ $(pe_machine "$path") != "${folder#*:}" ]]; then
      fail "the installer's ${folder%%:*}\\$file is for machine 0x$(pe_machine "$path")"
    fi
  done
done

# The default, per-user install runs as started: its manifest asks for no
# elevation, which /AllUsers asks for itself.
level=$(strings "$installer" | grep -o 'requestedExecutionLevel level="[A-Za-z]*"' || true)
[[ $level == *'"asInvoker"' ]] || fail "the installer's manifest asks for $level"

# --- per user -----------------------------------------------------------
fresh_prefix user
users=$VFK_WINEPREFIX/drive_c/users/$(id -un)
dir=$users/AppData/Local/Programs/vfkthumb
snapshot "$work/before.reg"
run "$installer" /S || fail "per user: the installer failed"
check_install "$dir" CurrentUser
for extension in .vfk .vfq; do
  "$wine" "$client" server "$extension" "$(c_name "$dir/bin/VfkThumbDll.dll")" --path-only ||
    fail "per user: the shell's path to the $extension handler"
done
check_thumbnails "$wine" "$client" inproc-server "$linux" "$work/user-thumbnails" 16,256 \
  "$linux"/examples/*.vfk "$linux"/examples/*.vfq || fail "per user: thumbnails"

run "$installer" /S || fail "per user: the installer run again failed"
check_install "$dir" CurrentUser
[[ $(find "$users" -name uninstall.exe | wc -l) == 1 ]] || fail "per user: more than one install"

# hold: another process holds the per-user DLL loaded until release.
# (The prefix stays busy meanwhile: the installer and, run in place with
# _?=, the uninstaller are waited for themselves.)
hold() {
  coproc HOLD { VFK_WINE_LIVE=1 "$wine" "$client" hold "$(c_name "$dir/bin/VfkThumbDll.dll")" 2>&1; }
  local loaded
  read -r -t 60 loaded <&"${HOLD[0]}" || true
  [[ ${loaded:-} == loaded* ]] || fail "the DLL could not be held loaded: ${loaded:-no answer}"
}
release() {
  if [[ -n ${HOLD[1]:-} ]]; then exec {HOLD[1]}>&-; fi
  wait "${HOLD_PID:-}" 2>/dev/null || true
  idle
}
runonce='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
# What a standard user's install leaves for later: nothing scheduled for
# the next restart (only administrators can), a sweep at the next logon.
expect_logon_sweep() {
  pending=$(value 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    PendingFileRenameOperations)
  [[ $pending != *'\Programs\vfkthumb\'* ]] ||
    fail "$1: a per-user file is left for a restart that cannot remove it: '$pending'"
  # The folder's own uninstaller, no command interpreter (which would read
  # %…% in the folder's name), within the 260 characters Windows runs.
  local sweep want="\"$(c_name "$dir/uninstall.exe")\" /S /Sweep"
  sweep=$(value "$runonce" 'vfkthumb leftovers')
  [[ $sweep == "$want" ]] || fail "$1: the logon sweep is '$sweep', expected '$want'"
  ((${#sweep} <= 260)) || fail "$1: the logon sweep's line has ${#sweep} characters"
}
# run_command_line COMMAND: a command line stored in the registry
# ("PROGRAM" ARGUMENTS, none with spaces), started as Windows starts it:
# the program itself, no command interpreter between.
run_command_line() {
  local program=${1#\"}
  program=${program%%\"*}
  local arguments=${1#\"$program\"}
  # shellcheck disable=SC2086 # the arguments are words
  run "$program" $arguments
}
# The next logon: Windows deletes the RunOnce entry and runs its command.
logon() {
  local command
  command=$(value "$runonce" 'vfkthumb leftovers')
  "$wine" reg delete "$runonce" /v 'vfkthumb leftovers' /f >/dev/null 2>&1 || true
  [[ -z $command ]] || run_command_line "$command" || true
}

# Upgraded while the DLL is held: the old one is moved aside, and the next
# install removes it.
hold
"$wine" "$installer" /S || fail "per user: the upgrade while the DLL is held failed"
check_install "$dir" CurrentUser
compgen -G "$dir/bin/*.tmp" >/dev/null || fail "per user: the held DLL was not moved aside"
expect_logon_sweep "per user, upgraded while held"
release
run "$installer" /S || fail "per user: the install after the upgrade failed"
check_install "$dir" CurrentUser
! compgen -G "$dir/bin*/*.tmp" >/dev/null || fail "per user: the next install left $(ls "$dir"/bin*/*.tmp)"
[[ -z $(value "$runonce" 'vfkthumb leftovers') ]] || fail "per user: the sweep is still scheduled"

# A machine-wide install and uninstall beside this user's install.
run "$installer" /S /AllUsers || fail "all users beside per user: the installer failed"
machine="$VFK_WINEPREFIX/drive_c/Program Files/vfkthumb"
check_install "$machine" AllUsers
run "$machine/uninstall.exe" /S || fail "all users beside per user: uninstall by hand"
[[ ! -e $machine ]] || fail "all users beside per user: $machine is left"
check_install "$dir" CurrentUser

# Uninstalled while the DLL is held: the classes go at once, the held DLL
# at the next logon, with the folder.
hold
"$wine" "$dir/uninstall.exe" /S "_?=$(c_name "$dir")" ||
  fail "per user: uninstall while the DLL is held"
[[ -z $(value "HKCU\\Software\\Classes\\CLSID\\$vfk_class\\InprocServer32") ]] ||
  fail "per user: the class is still registered after uninstall"
expect_logon_sweep "per user, uninstalled while held"
release
logon
check_removed "$dir" "$work/before.reg"

# The same in a folder whose name a command interpreter would expand
# (%USERNAME%), long enough that a sweep naming it twice would pass 260
# characters: the sweep removes this install's leftovers and folder only,
# not those of the folder %USERNAME% names.
tail=$(printf 'Thumbnails%.0s' {1..14})
dir="$VFK_WINEPREFIX/drive_c/Tools/%USERNAME%/$tail"
precious="$VFK_WINEPREFIX/drive_c/Tools/$(id -un)/$tail/bin/precious.tmp"
mkdir -p "$(dirname "$precious")"
echo keep >"$precious"
run "$installer" /S "/D=$(c_name "$dir")" || fail "per user, %USERNAME% folder: the installer failed"
check_install "$dir" CurrentUser
hold
"$wine" "$dir/uninstall.exe" /S "_?=$(c_name "$dir")" ||
  fail "per user, %USERNAME% folder: uninstall while the DLL is held"
expect_logon_sweep "per user, %USERNAME% folder"
release
logon
[[ -f $precious ]] || fail "per user, %USERNAME% folder: the sweep removed $precious"
check_removed "$dir" "$work/before.reg"
rm -rf "$VFK_WINEPREFIX/drive_c/Tools"

# A stale folder: installed again into another folder, the first one's
# files stay; its uninstaller removes them only, and the install that is
# registered stays whole.
dir=$users/AppData/Local/Programs/vfkthumb
moved=$VFK_WINEPREFIX/drive_c/Moved/vfkthumb
run "$installer" /S || fail "per user: the install before the move failed"
run "$installer" /S "/D=$(c_name "$moved")" || fail "per user: the install elsewhere failed"
run "$dir/uninstall.exe" /S || fail "per user: the stale folder's uninstall"
[[ ! -e $dir ]] || fail "per user: the stale folder is left: $(find "$dir" | head -5)"
check_install "$moved" CurrentUser
run "$moved/uninstall.exe" /S || fail "per user: the moved install's uninstall"
check_removed "$moved" "$work/before.reg"
rmdir "$VFK_WINEPREFIX/drive_c/Moved"
idle
rm -rf "$VFK_WINEPREFIX"

# --- all users -----------------------------------------------------------
fresh_prefix machine
dir="$VFK_WINEPREFIX/drive_c/Program Files/Vorschaubilder für Größen"
snapshot "$work/before.reg"
# /D= ends the command line unquoted, spaces and all: through cmd.
cp "$installer" "$VFK_WINEPREFIX/drive_c/setup.exe"
run cmd /c "C:\setup.exe /S /AllUsers /D=$(c_name "$dir")" || fail "all users: the installer failed"
check_install "$dir" AllUsers
check_thumbnails "$wine" "$client" com "$linux" "$work/thumbnails" 16,256 \
  "$linux"/examples/*.vfk "$linux"/examples/*.vfq || fail "all users: thumbnails through COM"

# One user installs and uninstalls beside the machine-wide install.
run "$installer" /S /CurrentUser || fail "per user beside all users: the installer failed"
userdir=$VFK_WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/vfkthumb
run "$userdir/uninstall.exe" /S /CurrentUser || fail "per user beside all users: uninstall"
[[ ! -e $userdir ]] || fail "per user beside all users: $userdir is left"
check_install "$dir" AllUsers

# Uninstalled by hand (started from its folder, without a scope): each
# uninstaller removes its own install, the other stays.
run "$installer" /S || fail "per user beside all users: the second install failed"
run "$dir/uninstall.exe" /S || fail "all users: uninstall by hand"
[[ ! -e $dir ]] || fail "all users: $dir is left after uninstall by hand"
check_install "$userdir" CurrentUser
run "$userdir/uninstall.exe" /S || fail "per user: uninstall by hand"
check_removed "$userdir" "$work/before.reg"

# quiet_uninstall: the "Installed apps" entry's quiet uninstall.
quiet_uninstall() {
  run_command_line "$(value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vfkthumb' \
    QuietUninstallString)"
}
dir="$VFK_WINEPREFIX/drive_c/Program Files/vfkthumb"
classes='HKLM\Software\Classes'

# Another program makes the documents its own type after the install (in
# both views: Wine keeps these keys apart per view, Windows shares them).
run "$installer" /S /AllUsers || fail "all users: the installer failed"
for view in /reg:64 /reg:32; do
  "$wine" reg add "$classes\\Other.Document" /ve /d 'Other document' /f "$view" >/dev/null
  for extension in .vfk .vfq; do
    "$wine" reg add "$classes\\$extension" /ve /d Other.Document /f "$view" >/dev/null
  done
done
quiet_uninstall || fail "all users, retyped: uninstall"
for view in /reg:64 /reg:32; do
  for key in .vfk .vfq Other.Document; do
    if exported "$classes\\$key" "$view" | grep -qi shellex; then
      fail "all users, retyped: a handler is left under $key ($view)"
    fi
    "$wine" reg delete "$classes\\$key" /f "$view" >/dev/null 2>&1 || true
  done
done
check_removed "$dir" "$work/before.reg"

# A handler key deleted by hand before uninstalling.
run "$installer" /S /AllUsers || fail "all users: the installer failed"
"$wine" reg delete "$classes\\.vfk\\shellex\\$handler" /f /reg:64 >/dev/null ||
  fail "the handler key could not be deleted"
quiet_uninstall || fail "all users, without a handler key: uninstall"
check_removed "$dir" "$work/before.reg"

# Uninstalled through another name of its folder (here drive Z:, as an
# 8.3 name, a subst drive or a junction would be on Windows): the same
# install, removed whole.
run "$installer" /S /AllUsers || fail "all users: the installer failed"
run "$(windows_name "$dir/uninstall.exe")" /S || fail "all users, through Z:: uninstall"
check_removed "$dir" "$work/before.reg"

failures=0
if [[ -f $work/failures ]]; then failures=$(wc -l <"$work/failures"); fi
if ((failures > 0)); then
  echo "windows_installer: $failures failures" >&2
  exit 1
fi
echo "windows_installer: per user and all users, installed, used, upgraded and removed"
