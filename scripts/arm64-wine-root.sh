#!/usr/bin/env bash
# An arm64 Debian 13 root with Debian's arm64 Wine (which runs Arm64 Windows
# programs), made without emulation: apt with a state and sources of its own (this
# machine's settings otherwise) downloads
# the packages' closure for arm64 from the archive this machine's apt uses,
# and each is unpacked here. What their maintainer scripts would do is done
# by hand: sh linked to dash, the wine commands linked to their -stable
# names, a minimal
# passwd, group and hosts. Kept outside the clone; made again when missing,
# when its recipe changed, or when older than a week.
#   arm64-wine-root.sh   prints the root's folder
# It lives in $VFK_CACHE (default: ~/.cache/vfkthumb) under roots/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=debian.bash
source "$here/debian.bash"
cache=${VFK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vfkthumb}
root=$cache/roots/arm64-wine
mkdir -p "$cache/roots"

release=trixie
packages=(wine wine64 libwine bash dash coreutils findutils grep sed mount libc-bin)
layout=1
recipe=$(echo "$layout $release ${packages[*]}" | sha256sum | cut -d' ' -f1)

exec 9>"$root.lock"
flock 9
if [[ -f $root.recipe && $(cat "$root.recipe") == "$recipe" && -x $root/usr/bin/wine &&
  -z $(find "$root.recipe" -mtime +7) ]]; then
  echo "$root"
  exit 0
fi

echo "arm64-wine-root: making it in $root" >&2
started=$SECONDS
rm -rf "$root" "$root.new" "$root.recipe" "$root.apt"
apt=$root.apt
mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/state/lists/partial" \
  "$apt/cache/archives/partial"
: >"$apt/state/status"
debian_sources "$release" "$apt/etc/sources.list.d"
options=(
  -o "Dir::Etc::SourceList=$apt/etc/sources.list" -o "Dir::Etc::SourceParts=$apt/etc/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$apt/etc/preferences.d" -o "Dir::State=$apt/state" -o "Dir::Cache=$apt/cache"
  -o "Dir::State::status=$apt/state/status" -o APT::Architecture=arm64
  -o APT::Architectures=arm64 -o APT::Install-Recommends=false -o Debug::NoLocking=true
)
log=$root.log
if ! { timeout 300 apt-get "${options[@]}" update -q &&
  timeout 900 apt-get "${options[@]}" install -y -q --download-only "${packages[@]}"; } \
  >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "arm64-wine-root: downloading the arm64 packages failed" >&2
  exit 1
fi

mkdir -p "$root.new"
for link in bin lib sbin; do
  mkdir -p "$root.new/usr/$link"
  ln -s "usr/$link" "$root.new/$link"
done
for deb in "$apt"/cache/archives/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$root.new" --keep-directory-symlink
done
[[ -e $root.new/usr/bin/sh ]] || ln -s dash "$root.new/usr/bin/sh"
for command in wine wineserver wineboot; do
  if [[ -e $root.new/usr/bin/$command-stable && ! -e $root.new/usr/bin/$command ]]; then
    ln -s "$command-stable" "$root.new/usr/bin/$command"
  fi
done
mkdir -p "$root.new/etc" "$root.new/tmp" "$root.new/proc" "$root.new/dev" "$root.new/sys" "$root.new/root"
echo 'root:x:0:0:root:/root:/bin/bash' >"$root.new/etc/passwd"
echo 'root:x:0:' >"$root.new/etc/group"
echo '127.0.0.1 localhost' >"$root.new/etc/hosts"
mv "$root.new" "$root"
rm -rf "$apt" "$log"
echo "$recipe" >"$root.recipe"
echo "arm64-wine-root: made in $((SECONDS - started)) s" >&2
echo "$root"
