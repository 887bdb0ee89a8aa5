#!/usr/bin/env bash
# What the operating system sees of VfkThumbDll.dll and vfkthumb.exe,
# checked without running them: both of the build's architecture, the DLL
# exporting exactly the four COM server entry points and DllInstall, and
# both importing KERNEL32.dll and otherwise only Windows system DLLs (the C++
# runtime, libgcc and winpthread, or libc++ and compiler-rt, are linked in;
# the Arm64 build's C runtime is the system's UCRT); in the 32-bit DLL the
# thread-exit callback in the system's calling convention; both carrying a
# version resource with the project's version and their own file name.
# Usage: dll_surface.sh DLL PROGRAM OBJDUMP WINDRES MACHINE VERSION
#   MACHINE: x86-64 or i386 (GNU objdump and windres), arm64 (LLVM's
#   objdump; the version resource's texts read directly)
set -euo pipefail
dll=$1
program=$2
objdump=$3
windres=$4
machine=$5
version=$6
case $machine in
  x86-64) format=pei-x86-64 ;;
  i386) format=pei-i386 ;;
  arm64) format=coff-arm64 ;;
  *)
    echo "unknown machine $machine" >&2
    exit 2
    ;;
esac

# The exported names, one per line.
exported_names() {
  if [[ $machine == arm64 ]]; then
    "$objdump" -p "$1" | sed -n '/^Export Table:/,/^$/p' | awk '$1 ~ /^[0-9]+$/ && NF == 3 {print $3}'
  else
    "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      awk '/\[ *[0-9]+\]/ {print $NF}'
  fi
}

# The version resource's values, one per line as windres writes them:
# VALUE "Name", "value".
version_values() {
  if [[ $machine == arm64 ]]; then
    strings -el "$1" | awk 'name != "" {printf "VALUE \"%s\", \"%s\"\n", name, $0} {name = $0}'
  else
    "$windres" -i "$1" -O rc 2>&1 | grep -o 'VALUE .*' || true
  fi
}

status=0
fail() {
  echo "$*" >&2
  status=1
}

exports=$(exported_names "$dll" | sort | tr '\n' ' ')
want='DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer '
[[ $exports == "$want" ]] || fail "$dll exports '$exports', expected '$want'"

system='^(advapi32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|ws2_32|api-ms-win-crt-[a-z0-9-]+)\.dll$'
for file in "$dll" "$program"; do
  header=$("$objdump" -f "$file")
  [[ $header == *"file format $format"* ]] ||
    fail "$file is not $format: $(grep -o 'file format .*' <<<"$header")"
  imports=$("$objdump" -p "$file" | awk '/DLL Name:/ {print $3}')
  grep -qix 'kernel32.dll' <<<"$imports" ||
    fail "$file: no KERNEL32.dll among its imports ($imports)"
  resources=$(version_values "$file")
  for value in "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
    "\"OriginalFilename\", \"$(basename "$file")\""; do
    grep -qF "VALUE $value" <<<"$resources" || fail "$file: no version resource value $value"
  done
  while read -r name; do
    [[ -z $name || ${name,,} =~ $system ]] ||
      fail "$file imports $name, which is not a Windows system DLL"
  done <<<"$imports"
done
# The 32-bit DLL's thread-exit callback, which the system calls as
# stdcall: its decorated name says it pops its argument (@4).
if [[ $machine == i386 ]]; then
  callback=$("$objdump" -t "$dll" | grep -o '[^ ]*ReleaseThreadCaches[^ ]*$' || true)
  [[ $callback == *@4 ]] || fail "$dll: the thread-exit callback '$callback' is not stdcall"
fi
exit $status
