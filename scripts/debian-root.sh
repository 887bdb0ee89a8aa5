#!/usr/bin/env bash
# A Debian system for tests, made once per machine and kept outside the
# clone: RELEASE's minimal system (debootstrap) from the archive this
# machine's apt uses, with its apt sources derived from this machine's own
# (the same archive and suites, RELEASE's names) and PACKAGES installed.
# It is made again when missing, when its recipe (release, packages, the
# layout this script makes) changed, or when older than a week (a release's
# updates).
#   debian-root.sh NAME RELEASE PACKAGE...   prints the root's folder
# The roots live in $VFK_CACHE (default: ~/.cache/vfkthumb) under roots/.
set -euo pipefail
if (($# < 2)); then
  echo "usage: debian-root.sh NAME RELEASE PACKAGE..." >&2
  exit 2
fi
name=$1 release=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=debian.bash
source "$here/debian.bash"
cache=${VFK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vfkthumb}
root=$cache/roots/$name
mkdir -p "$cache/roots"

# What the root is made from; the layout's version goes up whenever this
# script changes what it makes.
layout=2
recipe=$({
  echo "$layout $release"
  printf '%s\n' "$@" | sort
} | sha256sum | cut -d' ' -f1)

# One maker at a time; a waiting one then finds the root made.
exec 9>"$root.lock"
flock 9
if [[ -f $root.recipe && $(cat "$root.recipe") == "$recipe" && -f $root/etc/os-release &&
  -z $(find "$root.recipe" -mtime +7) ]]; then
  echo "$root"
  exit 0
fi

echo "debian-root: making $name ($release) in $root" >&2
started=$SECONDS
rm -rf "$root" "$root.new" "$root.recipe"
mirror=$(debian_mirror)
log=$root.log
if ! timeout 900 debootstrap --variant=minbase "$release" "$root.new" "$mirror" >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "debian-root: debootstrap of $release failed" >&2
  exit 1
fi

rm -f "$root.new/etc/apt/sources.list"
debian_sources "$release" "$root.new/etc/apt/sources.list.d"

if ! "$here/in-root.sh" "$root.new" bash -c '
    export DEBIAN_FRONTEND=noninteractive
    timeout 300 apt-get update -q &&
    timeout 1800 apt-get install -y -q --no-install-recommends "$@" &&
    apt-get clean' _ "$@" >>"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "debian-root: installing the packages into $name failed" >&2
  exit 1
fi
mv "$root.new" "$root"
echo "$recipe" >"$root.recipe"
rm -f "$log"
echo "debian-root: $name made in $((SECONDS - started)) s" >&2
echo "$root"
