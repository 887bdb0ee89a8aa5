#!/usr/bin/env bash
# The Debian package installed for real, into a throwaway Debian system made
# here (debootstrap, minimal, from the archive this machine's apt uses, with
# the package's dependencies and what a desktop has: shared-mime-info,
# xdg-utils; never this machine's own /usr): dpkg installs it and the
# shared-mime-info trigger compiles its MIME types; the sandboxed thumbnailer
# test and vfkthumb doctor pass against the installed files, the sandbox
# seeing that system's /usr; dpkg --purge leaves none of the package's
# files, nor its compiled MIME types. With KDE_DEB, the KDE plugin's
# package too: its plugin lands in the folder that system's Qt reports
# (qmake or qtpaths), every library it needs resolves there, and purging
# removes it. The system is of the release the package is for (+deb12:
# Debian 12, +deb13: Debian 13) and of the package's architecture: for
# another one than this machine's (arm64 here), debootstrap's first stage
# runs here and everything after it in that system under qemu's user-mode
# emulation (scripts/qemu-namespace.sh), the sandboxed tests too.
#   debian_package.sh DEB LINUX_BUILD [KDE_DEB]   (VFK_UPGRADE_FROM: see below)
set -euo pipefail
deb=$(realpath "$1")
build=$(cd "$2" && pwd)
kde_deb=${3:+$(realpath "$3")}
desktop=$(cd "$(dirname "$0")/../desktop" && pwd)
system=$(mktemp -d "${TMPDIR:-/tmp}/vfk-system.XXXXXX")
trap 'rm -rf "$system"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The archive this machine installs from.
# shellcheck source=../../scripts/debian.bash
source "$(dirname "$0")/../../scripts/debian.bash"
mirror=$(debian_mirror)
# The release the package is for, by its version (+deb12, +deb13).
version=$(dpkg-deb -f "$deb" Version)
case $version in
  *+deb12) suite=bookworm ;;
  *+deb13) suite=trixie ;;
  *)
    echo "debian_package: $version names no Debian release (+deb12, +deb13)" >&2
    exit 1
    ;;
esac
# How the system's programs run: here, or under emulation.
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
arch=$(dpkg-deb -f "$deb" Architecture)
emulated=()
debootstrap_options=()
if [[ $arch != "$(dpkg --print-architecture)" ]]; then
  case $arch in
    arm64) emulated=("$scripts/qemu-namespace.sh" aarch64) ;;
    *)
      echo "debian_package: $arch programs cannot run here" >&2
      exit 1
      ;;
  esac
  debootstrap_options=(--arch="$arch" --foreign)
fi
# "${in_system[@]}" COMMAND...: COMMAND in the installed system (with this
# machine's /proc, /dev and /sys where it is emulated).
in_system=(chroot "$system")
if ((${#emulated[@]} > 0)); then
  in_system=("${emulated[@]}" bash -c 'system=$1
    shift
    mount --rbind /proc "$system/proc" && mount --rbind /dev "$system/dev" &&
      mount --rbind /sys "$system/sys" && exec chroot "$system" "$@"' in-system "$system")
fi

depends=$(dpkg-deb -f "$deb" Depends | sed -e 's/([^)]*)//g' -e 's/[ ,]\+/,/g' -e 's/,$//')
desktop_packages=shared-mime-info,xdg-utils,libfile-mimeinfo-perl
# (The second stage under emulation: debootstrap takes a user namespace
# that may not make device files for a container.)
if ! { timeout 900 debootstrap "${debootstrap_options[@]}" --variant=minbase \
  --include="$depends,$desktop_packages" "$suite" "$system" "$mirror" &&
  if ((${#emulated[@]} > 0)); then
    timeout 900 "${in_system[@]}" env container=lxc /debootstrap/debootstrap --second-stage
  fi; } >"$system.log" 2>&1; then
  tail -n 20 "$system.log" >&2
  rm -f "$system.log"
  echo "debian_package: debootstrap of $suite ($arch) from $mirror failed" >&2
  exit 1
fi
rm -f "$system.log"

# With VFK_UPGRADE_FROM (an earlier release's package), that one first:
# the package replaces it as an upgrade.
if [[ -n ${VFK_UPGRADE_FROM:-} ]]; then
  earlier=$(dpkg-deb -f "$VFK_UPGRADE_FROM" Version)
  dpkg --compare-versions "$version" gt "$earlier" ||
    fail "$version does not upgrade $earlier"
  cp "$VFK_UPGRADE_FROM" "$system/tmp/earlier.deb"
  "${in_system[@]}" dpkg -i /tmp/earlier.deb >/dev/null || fail "dpkg -i of $earlier"
fi
cp "$deb" "$system/tmp/package.deb"
"${in_system[@]}" dpkg -i /tmp/package.deb || fail "dpkg -i"
[[ $("${in_system[@]}" dpkg-query -W -f '${Version}' vfkthumb) == "$version" ]] ||
  fail "vfkthumb $version is not the installed version"
[[ -f $system/usr/share/mime/application/x-vfk.xml ]] ||
  fail "the MIME database of the installed system does not know application/x-vfk"

"${emulated[@]}" env VFK_SANDBOX_SYSTEM="$system" bash "$desktop/thumbnailer_sandbox.sh" "$build" ||
  fail "the sandboxed thumbnailer on the installed package"
"${emulated[@]}" env VFK_SANDBOX_SYSTEM="$system" bash "$desktop/doctor.sh" "$build" ||
  fail "vfkthumb doctor on the installed package"

if [[ -n $kde_deb ]]; then
  # apt resolves its dependencies (Qt, KDE Frameworks) from the archive,
  # with the tool that asks that Qt where it looks: Qt 5's qmake, Qt 6's
  # qtpaths.
  if dpkg-deb -f "$kde_deb" Depends | grep -q libqt6; then
    ask_qt=(qt6-base-dev-tools /usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_PLUGINS)
  else
    ask_qt=(qt5-qmake-bin /usr/lib/qt5/bin/qmake -query QT_INSTALL_PLUGINS)
  fi
  cp "$kde_deb" "$system/tmp/kde.deb"
  { timeout 300 "${in_system[@]}" apt-get update -q &&
    DEBIAN_FRONTEND=noninteractive timeout 900 "${in_system[@]}" apt-get install -y -q \
      --no-install-recommends /tmp/kde.deb "${ask_qt[0]}"; } >"$system.log" 2>&1 ||
    fail "apt-get install of the KDE package: $(tail -5 "$system.log")"
  rm -f "$system.log"
  qt_plugins=$("${in_system[@]}" "${ask_qt[@]:1}") || fail "${ask_qt[1]} in the installed system"
  plugin=$(dpkg-deb -c "$kde_deb" | awk '$NF ~ /\.so$/ {print substr($NF, 2)}')
  [[ $plugin == "$qt_plugins/kf5/thumbcreator/vfkthumb.so" ||
    $plugin == "$qt_plugins/kf6/thumbcreator/vfkthumb.so" ]] ||
    fail "the KDE plugin $plugin is not under Qt's plugin folder $qt_plugins"
  missing=$("${in_system[@]}" ldd "$plugin" | grep 'not found' || true)
  [[ -z $missing ]] || fail "the KDE plugin's libraries are missing: $missing"
  "${in_system[@]}" dpkg --purge vfkthumb-kde || fail "dpkg --purge vfkthumb-kde"
  [[ ! -e $system$plugin ]] || fail "$plugin is left after dpkg --purge"
fi

"${in_system[@]}" dpkg --purge vfkthumb || fail "dpkg --purge"
while read -r file; do
  [[ ! -e $system/$file ]] || fail "$file is left after dpkg --purge"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')
for file in application/x-vfk.xml application/x-vfq.xml; do
  [[ ! -e $system/usr/share/mime/$file ]] || fail "usr/share/mime/$file is left after dpkg --purge"
done

if ((failures > 0)); then
  echo "debian_package: $failures failures" >&2
  exit 1
fi
echo "debian_package: installed, used and purged in a throwaway $suite $arch system"
