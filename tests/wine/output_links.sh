#!/usr/bin/env bash
# vfkthumb.exe writes an output that is a symbolic link through to the file
# the link names: the link stays a link, its file gets the whole picture,
# nothing else is left. (Wine shows a Unix link to an existing file as that
# file, as Windows does with its own links; the program asks the system for
# the file's final name.)
# Usage: output_links.sh WINDOWS_BUILD
set -euo pipefail

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=wine_test.bash
source "$(dirname "$0")/wine_test.bash"
wine=$root/scripts/wine-run.sh
work=$(mktemp -d "$build/output_links.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

document=$(windows_name "$build/examples/icon.vfk")
"$wine" "$build/vfkthumb.exe" --size 16 "$document" "$(windows_name "$work/want.png")"
mkdir "$work/real"
printf 'earlier' >"$work/real/target.png"
ln -s real/target.png "$work/link.png"
"$wine" "$build/vfkthumb.exe" --size 16 "$document" "$(windows_name "$work/link.png")" ||
  fail "vfkthumb.exe through the link: status $?"
[[ -L $work/link.png ]] || fail "the link was replaced by a file"
cmp -s "$work/want.png" "$work/real/target.png" || fail "the linked file has not the picture"
names=$(cd "$work" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $names == "./link.png ./real ./real/target.png ./want.png " ]] || fail "left behind: $names"

((failures == 0)) || exit 1
echo "output_links: written through a symbolic link"
