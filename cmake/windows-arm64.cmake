# Windows on Arm64 (see mingw-w64-common.cmake): Debian's clang and lld
# through the wrappers of the toolchain that
# scripts/windows-arm64-toolchain.sh builds (libc++, compiler-rt and the
# mingw-w64 UCRT runtime, all linked statically).
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(VFK_MINGW aarch64-w64-mingw32)
set(VFK_DEPS_FOLDER windows-arm64-deps)
if(DEFINED ENV{VFK_CACHE})
  set(VFK_ARM64_TOOLCHAIN_DEFAULT "$ENV{VFK_CACHE}/toolchains/windows-arm64")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(VFK_ARM64_TOOLCHAIN_DEFAULT "$ENV{XDG_CACHE_HOME}/vfkthumb/toolchains/windows-arm64")
else()
  set(VFK_ARM64_TOOLCHAIN_DEFAULT "$ENV{HOME}/.cache/vfkthumb/toolchains/windows-arm64")
endif()
set(VFK_ARM64_TOOLCHAIN "${VFK_ARM64_TOOLCHAIN_DEFAULT}" CACHE PATH
    "The Arm64 Windows toolchain (scripts/windows-arm64-toolchain.sh)")
set(CMAKE_C_COMPILER ${VFK_ARM64_TOOLCHAIN}/bin/${VFK_MINGW}-clang)
set(CMAKE_CXX_COMPILER ${VFK_ARM64_TOOLCHAIN}/bin/${VFK_MINGW}-clang++)
set(CMAKE_RC_COMPILER ${VFK_ARM64_TOOLCHAIN}/bin/${VFK_MINGW}-windres)
set(CMAKE_AR ${VFK_ARM64_TOOLCHAIN}/bin/${VFK_MINGW}-ar)
set(CMAKE_RANLIB ${VFK_ARM64_TOOLCHAIN}/bin/${VFK_MINGW}-ranlib)
set(CMAKE_OBJDUMP ${VFK_ARM64_TOOLCHAIN}/bin/${VFK_MINGW}-objdump)
set(CMAKE_STRIP ${VFK_ARM64_TOOLCHAIN}/bin/${VFK_MINGW}-strip)
# libc++abi is linked statically, but LLVM 16's cxxabi.h declares its
# functions dllimport unless told otherwise (lld then warns, LNK4217).
string(APPEND CMAKE_CXX_FLAGS_INIT " -D_LIBCXXABI_DISABLE_VISIBILITY_ANNOTATIONS")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${VFK_ARM64_TOOLCHAIN}/sysroot)
