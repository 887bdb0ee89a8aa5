#!/usr/bin/env bash
# The C and C++ toolchain for Windows on Arm64, which Debian does not ship:
# Debian's clang, lld and LLVM tools used unchanged through wrapper scripts
# (aarch64-w64-mingw32-clang, -clang++, -ar, -ranlib, -objdump, -strip,
# -dlltool, -windres),
# with a sysroot built here from Debian's sources: the mingw-w64 headers and
# C runtime (UCRT), and from the installed clang's own LLVM source
# compiler-rt's builtins and static libc++, libc++abi and libunwind. The
# compiler gets a resource folder of its own (a copy of clang's headers plus
# the builtins), so nothing is written into the system's clang folders.
# Made once per machine and kept outside the clone; made again when missing
# or when its recipe (the LLVM and mingw-w64 versions, the layout this
# script makes) changed.
#   windows-arm64-toolchain.sh   prints the toolchain's folder (bin/ holds
#                                the wrappers)
# It lives in $VFK_CACHE (default: ~/.cache/vfkthumb) under toolchains/.
set -euo pipefail

# Debian's newest LLVM of the release (scripts/setup.sh installs it).
case $(. /etc/os-release && echo "${VERSION_CODENAME:-}") in
  trixie) llvm=19 ;;
  *) llvm=16 ;;
esac
llvm_bin=/usr/lib/llvm-$llvm/bin
triple=aarch64-w64-mingw32
cache=${VFK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vfkthumb}
tc=$cache/toolchains/windows-arm64
mkdir -p "$cache/toolchains"

for tool in clang lld llvm-ar llvm-dlltool llvm-windres; do
  if [[ ! -x $llvm_bin/$tool ]]; then
    echo "windows-arm64-toolchain: $llvm_bin/$tool is missing (scripts/setup.sh installs clang-$llvm, lld-$llvm and llvm-$llvm)" >&2
    exit 1
  fi
done

package_version() { dpkg-query -W -f='${source:Version}' "$1"; }
clang_version=$(package_version "clang-$llvm")
mingw_version=$(apt-cache showsrc mingw-w64 | awk '/^Version:/ {print $2}' | sort -Vr | head -1)
# The layout's version goes up whenever this script changes what it makes.
layout=3
recipe="$layout clang-$llvm $clang_version mingw-w64 $mingw_version"

exec 9>"$tc.lock"
flock 9
if [[ -f $tc.recipe && $(cat "$tc.recipe") == "$recipe" && -x $tc/bin/$triple-clang++ ]]; then
  echo "$tc"
  exit 0
fi

echo "windows-arm64-toolchain: building ($recipe) in $tc" >&2
started=$SECONDS
rm -rf "$tc" "$tc.recipe"
# The sources stay until a build succeeds, so that a failed one is not
# fetched again.
work=$tc.work
rm -rf "$work"/build-*
mkdir -p "$work" "$tc/bin"
log=$tc.log
: >"$log"
jobs=$(nproc)
sysroot=$tc/sysroot
resource=$tc/clang-resource

# step WHAT COMMAND...: runs a step with its output in the log; a failure
# shows the log's end.
step() {
  local what=$1
  shift
  echo "windows-arm64-toolchain: $what" >&2
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "windows-arm64-toolchain: $what failed (log: $log)" >&2
    exit 1
  fi
}

# The wrappers. -Qunused-arguments: the link options on a compile-only call
# are no warning (builds here turn warnings into errors).
wrapper() {
  local name=$1 command=$2
  printf '#!/bin/sh\nexec %s "$@"\n' "$command" >"$tc/bin/$triple-$name"
  chmod +x "$tc/bin/$triple-$name"
}
flags="--target=$triple --sysroot=$sysroot -resource-dir=$resource -rtlib=compiler-rt"
flags+=" -unwindlib=libunwind -stdlib=libc++ -fuse-ld=lld -Qunused-arguments"
wrapper clang "$llvm_bin/clang $flags"
wrapper clang++ "$llvm_bin/clang++ $flags"
wrapper ar "$llvm_bin/llvm-ar"
wrapper ranlib "$llvm_bin/llvm-ranlib"
wrapper objdump "$llvm_bin/llvm-objdump"
wrapper strip "$llvm_bin/llvm-strip"
wrapper dlltool "$llvm_bin/llvm-dlltool -m arm64"
# windres preprocesses with the clang beside it, given the sysroot's headers.
wrapper windres "$llvm_bin/llvm-windres --target=$triple -I$sysroot/include"
export PATH=$tc/bin:$PATH

mkdir -p "$resource/lib/windows"
cp -r "$("$llvm_bin/clang" -print-resource-dir)/include" "$resource/"

# Debian's source packages, patches applied.
fetch() {
  local package=$1 version=$2
  [[ -f $work/$package.fetched && $(cat "$work/$package.fetched") == "$version" ]] && return 0
  (cd "$work" && apt-get source -qq "$package=$version") && echo "$version" >"$work/$package.fetched"
}
step "fetching mingw-w64 $mingw_version" fetch mingw-w64 "$mingw_version"
step "fetching llvm-toolchain-$llvm $clang_version" fetch "llvm-toolchain-$llvm" "$clang_version"
mingw_src=$(find "$work" -maxdepth 1 -type d -name 'mingw-w64-*' | head -1)
llvm_src=$(find "$work" -maxdepth 1 -type d -name "llvm-toolchain-$llvm-*" | head -1)

# The Windows headers and the C runtime (UCRT, Arm64 only).
configure_mingw() {
  local part=$1
  shift
  mkdir -p "$work/build-$part"
  (cd "$work/build-$part" && "$mingw_src/mingw-w64-$part/configure" --host=$triple \
    --prefix="$sysroot" --with-default-msvcrt=ucrt "$@" && make -j "$jobs" && make install)
}
step "mingw-w64 headers" configure_mingw headers --enable-sdk=all
step "mingw-w64 C runtime" configure_mingw crt --disable-lib32 --disable-lib64 --enable-libarm64 \
  CC=$triple-clang AR=$triple-ar RANLIB=$triple-ranlib DLLTOOL=$triple-dlltool

# The cross build of an LLVM part: nothing can be linked yet, so CMake's
# checks build static libraries only. libc++abi keeps each thread's
# exception state in thread_local storage (HAS_THREAD_LOCAL): its other
# form is a fiber-local slot with a thread-exit callback, which outlives a
# DLL that the host unloads and then crashes the thread's end.
cmake_llvm() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$work/build-$name" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_C_COMPILER=$triple-clang -DCMAKE_CXX_COMPILER=$triple-clang++ \
    -DCMAKE_AR="$llvm_bin/llvm-ar" -DCMAKE_RANLIB="$llvm_bin/llvm-ranlib" \
    -DCMAKE_C_COMPILER_TARGET=$triple -DCMAKE_CXX_COMPILER_TARGET=$triple \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY "$@" &&
    cmake --build "$work/build-$name" -j "$jobs" &&
    cmake --install "$work/build-$name"
}
step "compiler-rt builtins" cmake_llvm builtins "$llvm_src/compiler-rt/lib/builtins" \
  -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON -DCMAKE_INSTALL_PREFIX="$resource" \
  -DCOMPILER_RT_OS_DIR=windows -DLLVM_CMAKE_DIR="$llvm_src/llvm/cmake/modules"
step "libc++, libc++abi, libunwind" cmake_llvm runtimes "$llvm_src/runtimes" \
  -DCMAKE_INSTALL_PREFIX="$sysroot" \
  -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
  -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON \
  -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_COMPILER_RT=ON \
  -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON \
  -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_CXX_ABI=libcxxabi \
  -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_HAS_WIN32_THREAD_API=ON \
  -DLIBCXXABI_HAS_WIN32_THREAD_API=ON -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
  -DLIBCXXABI_ADDITIONAL_COMPILE_FLAGS=-DHAS_THREAD_LOCAL \
  -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXXABI_INCLUDE_TESTS=OFF -DLIBUNWIND_INCLUDE_TESTS=OFF

rm -rf "$work" "$log"
echo "$recipe" >"$tc.recipe"
echo "windows-arm64-toolchain: made in $((SECONDS - started)) s" >&2
echo "$tc"
