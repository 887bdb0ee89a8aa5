#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need, on
# Linux (Debian 12 or 13) and for the Windows cross build. Idempotent: when
# every package is present and the Windows libraries are built, it changes
# nothing; otherwise it refreshes the package lists once, installs what is
# missing, and cross-builds the Windows libraries (scripts/windows-deps.sh).
#   setup.sh                            installs
#   setup.sh --linux-packages [RELEASE] prints the packages the Linux build
#       and its tests need on RELEASE (bookworm, trixie; default: this
#       machine's), installs nothing
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The release this machine runs (Debian 12 "bookworm" or 13 "trixie"):
# some packages are named after it.
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [[ ${1:-} == --linux-packages && -n ${2:-} ]]; then release=$2; fi
case $release in
  bookworm)
    # KDE Frameworks 5 and Qt 5; clang 14's runtime for the fuzz targets
    kde_packages=(libkf5kio-dev qtbase5-dev)
    clang_runtime=libclang-rt-14-dev
    # the Windows on Arm64 toolchain (scripts/windows-arm64-toolchain.sh)
    arm64_windows_llvm=(clang-16 lld-16 llvm-16)
    ;;
  trixie)
    # KDE Frameworks 6 (Plasma 6) and Qt 6 with its qtpaths
    kde_packages=(libkf6kio-dev qt6-base-dev qt6-base-dev-tools)
    clang_runtime=libclang-rt-dev
    arm64_windows_llvm=(clang-19 lld-19 llvm-19)
    ;;
  *)
    echo "setup: Debian 12 (bookworm) or 13 (trixie) is needed, not '${release:-unknown}'" >&2
    exit 1
    ;;
esac

# The libraries the core, its tests and benchmarks link (for this machine,
# and for arm64: the linux-arm64 preset).
core_libraries=(libgtest-dev libgmock-dev libbenchmark-dev libboost-dev libflatbuffers-dev
  libtinyxml-dev zlib1g-dev libpng-dev libzstd-dev libdeflate-dev)
# What the Linux build and its tests need (also what a Debian root of the
# tests is made with: scripts/debian-root.sh).
linux_packages=(
  build-essential
  cmake
  dpkg-dev
  pkg-config
  "${core_libraries[@]}"
  libmimalloc-dev
  flatbuffers-compiler
  # the thumbnailer's sandbox test (tests/desktop), which reads the PNGs
  # with it, and the resampling comparison (bench/compare-resample.py)
  python3-pil
  # the desktop's thumbnailer sandbox and MIME types (tests/desktop)
  bubblewrap
  shared-mime-info
  xdg-utils
  libfile-mimeinfo-perl
  # XFCE's thumbnail service on a private D-Bus session (tests/desktop)
  tumbler
  # the KDE thumbnail plugin (tools/kde: KIO, Qt) and KDE's thumbnail worker
  # that loads it in its test (tests/kde)
  "${kde_packages[@]}"
  kio-extras
  dbus
  dbus-bin
  # the Debian packages (scripts/package.sh)
  lintian
)
if [[ ${1:-} == --linux-packages ]]; then
  printf '%s\n' "${linux_packages[@]}" | grep -v '^#'
  exit 0
fi

packages=(
  "${linux_packages[@]}"
  # command-line comparison (bench/compare-cli.sh): whole processes timed by
  # hyperfine, against vipsthumbnail
  libvips-tools
  hyperfine
  # fuzz targets (scripts/fuzz.sh): clang with libFuzzer
  clang
  "$clang_runtime"
  # an X display for the preview pane's tests under Wine
  xvfb
  # the package tests in throwaway systems (tests/packaging)
  debootstrap
  # the Windows installer (scripts/package.sh), and its contents listed
  # (7zz) where Wine cannot run them (tests/packaging)
  nsis
  7zip
  # Windows cross builds (x86-64 and 32-bit x86) and their test runner:
  # 64-bit Wine with its 32-bit half for the 32-bit build
  g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix
  gcc-mingw-w64-i686-posix
  binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine
  wine64
  wine32:i386
  # 32-bit x86 and arm64 programs through user-mode emulation
  # (scripts/qemu-namespace.sh)
  qemu-user-static
  "${arm64_windows_llvm[@]}"
  # the Linux build for arm64 (the linux-arm64 preset): the cross compiler
  # and the arm64 libraries, beside the machine's own
  g++-aarch64-linux-gnu
  "${core_libraries[@]/%/:arm64}"
)

as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# Source packages (for the Windows libraries) come from the same archives as
# the binary ones: a deb-src entry is derived from each enabled deb entry.
src_list=/etc/apt/sources.list.d/vfk-deb-src.sources
need_update=false
if [[ ! -f $src_list ]]; then
  derived=$(mktemp)
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    sed -e 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$file" >>"$derived"
    echo >>"$derived"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    grep -E '^deb ' /etc/apt/sources.list |
      sed -e 's/^deb /deb-src /' >"$derived.list" || true
    [[ -s $derived.list ]] && "${as_root[@]}" cp "$derived.list" /etc/apt/sources.list.d/vfk-deb-src.list
  fi
  "${as_root[@]}" cp "$derived" "$src_list"
  "${as_root[@]}" chmod 644 "$src_list"
  rm -f "$derived" "$derived.list"
  need_update=true
fi

# 32-bit Wine and the arm64 libraries come from the archive's i386 and
# arm64 packages.
for architecture in i386 arm64; do
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    "${as_root[@]}" dpkg --add-architecture "$architecture"
    need_update=true
  fi
done

missing=()
for package in "${packages[@]}"; do
  [[ $package == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
((${#missing[@]} > 0)) && need_update=true

if $need_update; then
  "${as_root[@]}" apt-get update -q
fi
if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$root/scripts/windows-deps.sh" x86_64
"$root/scripts/windows-deps.sh" i686
