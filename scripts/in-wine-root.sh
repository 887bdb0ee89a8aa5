#!/usr/bin/env bash
# Runs COMMAND (a path inside the root) in the arm64 Wine root that
# scripts/arm64-wine.sh prepared (VFK_WINE_ROOT), in the current folder
# (the clone and /tmp are at the same paths there), without TMPDIR: Arm64
# Wine's wineserver aborts when it is set. Its programs want a runtime
# folder of the user's own (XDG_RUNTIME_DIR), which such a root lacks.
#   in-wine-root.sh COMMAND...
set -euo pipefail
runtime=/tmp/vfk-wine-runtime-$(id -u)
[[ -d $runtime ]] || mkdir -m 700 "$runtime"
exec env -u TMPDIR XDG_RUNTIME_DIR="$runtime" chroot "$VFK_WINE_ROOT" /bin/sh -c 'cd "$0" 2>/dev/null || cd /; exec "$@"' \
  "$PWD" "$@"
