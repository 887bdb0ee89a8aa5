#!/usr/bin/env bash
# Runs COMMAND where programs of another architecture run through Debian's
# user-mode emulation (qemu-user-static): in a user and mount namespace of
# its own (Linux 6.7 and later give each user namespace its own
# binfmt_misc), ARCH's ELF programs are handed to qemu-ARCH-static. Nothing
# outside the namespace sees the registration; it ends with the namespace's
# last process.
#   qemu-namespace.sh i386|aarch64 COMMAND...
#       COMMAND's status; 125 when the namespace or the registration is
#       refused (the reason on standard error)
# i386: for machines whose kernel refuses i386 ELF programs. COMMAND sees
# VFK_X86_EMULATED=1. QEMU_RESERVED_VA gives qemu the 2 GiB of a 32-bit
# Windows process: with qemu 7.2's default 4 GiB guest space Wine's 32-bit
# loader spends a minute reserving memory and then fails.
# aarch64: COMMAND sees VFK_ARM64_EMULATED=1 and QEMU_CPU=cortex-a76.
# qemu's default CPU enforces branch target identification, and Debian's
# arm64 Wine marks its ntdll.so for it while its system call dispatcher has
# no landing pad: Wine then loops on illegal-instruction exceptions.
set -uo pipefail

# ELF executables and shared objects, as qemu's qemu-binfmt-conf.sh
# registers them; the kernel decodes the \x escapes.
case ${1:-} in
  i386)
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    settings=(VFK_X86_EMULATED=1 QEMU_RESERVED_VA=0x7fff0000)
    ;;
  aarch64)
    magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    settings=(VFK_ARM64_EMULATED=1 QEMU_CPU=cortex-a76)
    ;;
  *)
    echo "usage: qemu-namespace.sh i386|aarch64 COMMAND..." >&2
    exit 2
    ;;
esac
arch=$1
shift
if (($# == 0)); then
  echo "usage: qemu-namespace.sh i386|aarch64 COMMAND..." >&2
  exit 2
fi
qemu=/usr/bin/qemu-$arch-static
if [[ ! -x $qemu ]]; then
  echo "qemu-namespace: $qemu is not installed (scripts/setup.sh installs qemu-user-static)" >&2
  exit 125
fi
# Flags: P keeps argv[0], O hands qemu the open file, C takes the program's
# credentials, F opens qemu now (so that it runs inside a chroot too).
registration=":vfk-$arch:M::$magic:$mask:$qemu:POCF"

if ! unshare --user --map-root-user --mount true 2>/dev/null; then
  echo "qemu-namespace: this user may not make a user and mount namespace here" >&2
  exit 125
fi
# In the namespace: binfmt_misc of its own, ARCH registered, then COMMAND.
inner='
  binfmt=/proc/sys/fs/binfmt_misc
  if ! mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    echo "qemu-namespace: binfmt_misc cannot be mounted in a user namespace here (Linux 6.7 or later needed)" >&2
    exit 125
  fi
  if ! printf "%s" "$1" >"$binfmt/register" 2>/dev/null; then
    echo "qemu-namespace: the $2 registration was refused" >&2
    exit 125
  fi
  shift 2
  exec "$@"
'
# Run by root where every id is mapped (as in the machine's own namespace),
# the namespace maps every user and group id to itself, so that dpkg in an
# emulated Debian system can give files to any of them. Only a process
# outside may write such a map: the namespace's first process waits for it.
# For anyone else the namespace maps root alone, to the caller.
if ((EUID == 0)) && [[ $(awk '{print $1, $2, $3}' /proc/self/uid_map) == "0 0 4294967295" ]]; then
  sync=$(mktemp -d)
  trap 'rm -rf "$sync"' EXIT
  mkfifo "$sync/started" "$sync/mapped"
  # (Each side opens its fifo for reading and writing, which never blocks,
  # so that every wait has its time limit.)
  env "${settings[@]}" unshare --user --mount --fork -- bash -c '
    exec 3<>"$1/mapped"
    echo $$ >"$1/started"
    read -r -t 60 -u 3 mapped && [[ $mapped == yes ]] || exit 125
    exec 3<&-
    shift
    exec bash -c "$@"
  ' qemu-namespace "$sync" "$inner" qemu-namespace "$registration" "$arch" "$@" &
  child=$!
  trap 'kill "$child" 2>/dev/null' TERM INT HUP
  exec 3<>"$sync/started"
  pid=
  read -r -t 60 -u 3 pid || true
  exec 3<&-
  if [[ -n $pid ]] && echo "0 0 4294967295" >"/proc/$pid/uid_map" &&
    echo "0 0 4294967295" >"/proc/$pid/gid_map"; then
    echo yes >"$sync/mapped"
  else
    echo "qemu-namespace: the namespace's ids could not be mapped" >&2
    echo no >"$sync/mapped"
  fi
  status=0
  wait "$child" || status=$?
  exit "$status"
fi
exec env "${settings[@]}" unshare --user --map-root-user --mount --fork -- \
  bash -c "$inner" qemu-namespace "$registration" "$arch" "$@"
