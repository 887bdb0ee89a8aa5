#!/usr/bin/env bash
# Runs COMMAND (a command of this machine's) where Windows programs run on
# Arm64 Wine: in scripts/qemu-namespace.sh's namespace, with the arm64 Wine
# root (scripts/arm64-wine-root.sh) made ready for chroot with this
# machine's /proc, /dev, /sys and /tmp and the clone at the same path, and
# VFK_WINE_ROOT naming it: scripts/wine.bash then starts Wine in that root.
# A wineserver kept up (scripts/wine-session.sh) outlives COMMAND and
# serves the next one: its socket is in the shared /tmp.
#   arm64-wine.sh COMMAND...   COMMAND's status; 125 when the emulation
#                              cannot be set up (the reason on standard error)
set -uo pipefail
if (($# == 0)); then
  echo "usage: arm64-wine.sh COMMAND..." >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
clone=$(dirname "$here")
root=$("$here/arm64-wine-root.sh") || {
  echo "arm64-wine: the arm64 Wine root could not be made" >&2
  exit 125
}
exec "$here/qemu-namespace.sh" aarch64 bash -c '
  root=$1 clone=$2
  shift 2
  mount --rbind /proc "$root/proc" &&
    mount --rbind /dev "$root/dev" &&
    mount --rbind /sys "$root/sys" &&
    mount --bind /tmp "$root/tmp" &&
    mkdir -p "$root$clone" && mount --bind "$clone" "$root$clone" || {
    echo "arm64-wine: the root'"'"'s mounts were refused" >&2
    exit 125
  }
  export VFK_WINE_ROOT=$root
  exec "$@"
' arm64-wine "$root" "$clone" "$@"
