#!/usr/bin/env bash
# Runs COMMAND inside ROOT (a Debian system of scripts/debian-root.sh) in
# namespaces of its own: a fresh /proc and /tmp, this machine's /dev and
# /sys, and the clone at the same path as here, so that build trees and
# their paths are shared. Nothing outside changes; the mounts end with
# COMMAND. Starts in the current folder where it is inside the clone. The
# environment is fresh, but for qemu's settings (QEMU_*: a root of another
# architecture under scripts/qemu-namespace.sh).
#   in-root.sh ROOT COMMAND...
set -euo pipefail
if (($# < 2)); then
  echo "usage: in-root.sh ROOT COMMAND..." >&2
  exit 2
fi
root=$(cd "$1" && pwd)
shift
clone=$(cd "$(dirname "$0")/.." && pwd)
here=$PWD
[[ $here == "$clone" || $here == "$clone"/* ]] || here=/

# The root becomes the namespace's own root (pivot_root, not chroot: a
# chrooted process may not make namespaces, which bubblewrap needs).
exec unshare --mount --pid --fork --propagation private -- bash -c '
  set -e
  root=$1 clone=$2 here=$3
  shift 3
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs tmpfs "$root/tmp"
  mkdir -p "$root$clone" "$root/.host"
  mount --bind "$clone" "$root$clone"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  cd "$root"
  pivot_root . .host
  exec /usr/bin/env -i HOME=/root LANG=C.UTF-8 $(env | grep "^QEMU_" || true) \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "umount -l /.host && cd \"\$1\" && shift && exec \"\$@\"" _ "$here" "$@"
' _ "$root" "$clone" "$here" "$@"
