#!/usr/bin/env bash
# Makes the packages in dist/ from the release builds (presets linux,
# windows, windows-x86 and windows-arm64, built here if needed, the last
# with the toolchain and libraries that scripts/windows-arm64-toolchain.sh
# and scripts/windows-deps.sh make once per machine), with stripped
# binaries and no debug information:
#   dist/vfkthumb-<version>-setup.exe    the Windows installer (NSIS,
#       packaging/windows/vfkthumb.nsi): the x64, x86 and Arm64 DLLs, each
#       with its vfkthumb.exe, the sample documents. Where this machine
#       cannot execute 32-bit programs, the same installer is also made
#       with NSIS's 64-bit stub into
#       build/packaging/ (not shipped), so that it can be tested under Wine.
#   dist/vfkthumb_<version>+deb<N>_<arch>.deb   for Debian N (12, 13: the
#       release that builds it; each release's own libraries, and a Debian 12
#       user who upgrades to 13 gets 13's package as an upgrade) and the
#       build's architecture (amd64; arm64 from the linux-arm64 preset):
#       /usr/bin/vfkthumb, the thumbnailer
#       entry, the MIME types (the system's shared-mime-info trigger
#       compiles them), the sample documents, the manual page, copyright
#       and changelog; dependencies from the binary's libraries
#       (dpkg-shlibdeps).
#   dist/vfkthumb-kde_<version>+deb<N>_<arch>.deb   KDE's thumbnail plugin
#       in Qt's own plugin folder (where the build found KDE Frameworks: 5 on
#       Debian 12, 6 on Debian 13).
# Each package is checked with lintian: an error fails the command.
# The version is the one in CMakeLists.txt.
#   package.sh                   all of them (the Debian packages for this
#                                machine's release)
#   package.sh --debian PRESET   the Debian packages only, from PRESET's
#                                build (debian13 in the Debian 13 root:
#                                scripts/in-root.sh ROOT scripts/package.sh
#                                --debian debian13; linux-arm64, whose
#                                build runs its example writer under
#                                qemu-aarch64)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
preset=linux
debian_only=false
if [[ ${1:-} == --debian ]]; then
  preset=${2:?usage: package.sh [--debian PRESET]}
  debian_only=true
fi

# (The samples are the build's example documents, written by running its
# programs.)
cmake --preset "$preset" -DVFK_RUN_BUILT_PROGRAMS=ON >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
build=build/$preset
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg-architecture -t "$(sed -n 's/^VFK_MULTIARCH:INTERNAL=//p' "$build/CMakeCache.txt")" \
  -qDEB_HOST_ARCH)
deb_version=$version+deb$(. /etc/os-release && echo "$VERSION_ID")
mkdir -p dist
rm -f dist/vfkthumb_"$deb_version"_"$arch".deb dist/vfkthumb-kde_"$deb_version"_"$arch".deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022

# deb PACKAGE COMPONENT BINARY (a pattern under the stage): builds
# dist/PACKAGE_<version>+deb<N>_<arch>.deb
# from the files of the install COMPONENT (as cmake --install lays them
# out under /usr), with copyright and changelog, its control file from
# packaging/debian/PACKAGE.control.in and the libraries BINARY needs, as
# Debian's packages provide them (dpkg-shlibdeps); checked with lintian.
deb() {
  local package=$1 component=$2 stage=$work/$1 docs depends size binaries
  DESTDIR=$stage cmake --install "$build" --prefix /usr --strip --component "$component" \
    >/dev/null
  docs=$stage/usr/share/doc/$package
  mkdir -p "$docs"
  cp packaging/debian/copyright "$docs/"
  sed "s/@VERSION@/$deb_version/g" packaging/debian/changelog.in | gzip -9n >"$docs/changelog.gz"
  mkdir -p "$work/shlibs/debian"
  printf 'Source: vfkthumb\n\nPackage: %s\nArchitecture: any\n' "$package" \
    >"$work/shlibs/debian/control"
  # shellcheck disable=SC2206 # the pattern is expanded here
  binaries=("$stage"/$3)
  depends=$(cd "$work/shlibs" &&
    dpkg-architecture -a"$arch" -c dpkg-shlibdeps -O -e"${binaries[0]}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
  [[ -n $depends ]] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
  mkdir -p "$stage/DEBIAN"
  size=$(du -sk "$stage/usr" | cut -f1)
  sed -e "s/@VERSION@/$deb_version/g" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" "packaging/debian/$package.control.in" >"$stage/DEBIAN/control"
  (cd "$stage" && find usr -type f -exec md5sum {} + | sort -k 2 >DEBIAN/md5sums)
  local file=dist/${package}_${deb_version}_${arch}.deb
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$file" >/dev/null
  echo "package.sh: $root/$file"
  lintian --fail-on error "$file"
}

# The program, the thumbnailer entry, the MIME types, the samples and the
# manual page.
mkdir -p "$work/vfkthumb/usr/share/man/man1"
sed "s/@VERSION@/$version/g" packaging/debian/vfkthumb.1 |
  gzip -9n >"$work/vfkthumb/usr/share/man/man1/vfkthumb.1.gz"
deb vfkthumb Unspecified usr/bin/vfkthumb
# KDE's thumbnail plugin, where the build found KDE Frameworks: a package
# of its own, so that other desktops do not pull in Qt.
kde_plugin=$(sed -n 's/^VFK_QT_PLUGIN_DIR:PATH=//p' "$build/CMakeCache.txt")
if [[ -n $kde_plugin ]]; then
  deb vfkthumb-kde kde "${kde_plugin#/}/kf[56]/thumbcreator/vfkthumb.so"
fi
$debian_only && exit 0

# The Windows builds, installed as cmake lays them out, stripped.
if scripts/can-run-x86.sh 2>/dev/null; then run_x86=ON; else run_x86=OFF; fi
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" >/dev/null
cmake --preset windows-x86 -DVFK_RUN_BUILT_PROGRAMS=$run_x86 >/dev/null
cmake --build --preset windows-x86 -j "$(nproc)" >/dev/null
scripts/windows-arm64-toolchain.sh >/dev/null
scripts/windows-deps.sh aarch64 >/dev/null
cmake --preset windows-arm64 -DVFK_RUN_BUILT_PROGRAMS=OFF >/dev/null
cmake --build --preset windows-arm64 -j "$(nproc)" >/dev/null
cmake --install build/windows --prefix "$work/files64" --strip >/dev/null
cmake --install build/windows-x86 --prefix "$work/files32" --strip >/dev/null
cmake --install build/windows-arm64 --prefix "$work/files-arm64" --strip >/dev/null
publisher=$(sed -n 's/^VFK_PUBLISHER:INTERNAL=//p' build/windows/CMakeCache.txt)
installer() {
  makensis -V2 -WX -NOCD -DVERSION="$version" -DPUBLISHER="$publisher" -DOUTFILE="$1" \
    -DFILES64="$work/files64" -DFILES32="$work/files32" -DFILESARM64="$work/files-arm64" \
    -DSTUB="$2" packaging/windows/vfkthumb.nsi
}
rm -f dist/vfkthumb-*-setup.exe
installer "$root/dist/vfkthumb-$version-setup.exe" x86-unicode
echo "package.sh: $root/dist/vfkthumb-$version-setup.exe"
mkdir -p build/packaging
rm -f build/packaging/*.exe
if [[ $run_x86 == OFF ]]; then
  installer "$root/build/packaging/vfkthumb-$version-setup-amd64.exe" amd64-unicode
  echo "package.sh: 32-bit programs cannot run here; for tests:" \
    "$root/build/packaging/vfkthumb-$version-setup-amd64.exe"
fi
