# Linux on Arm64, cross-built with Debian's aarch64-linux-gnu GCC against
# the arm64 libraries installed beside the machine's own (Debian's
# multiarch :arm64 development packages, scripts/setup.sh). The programs it
# makes run through qemu's user-mode emulation: the build's own (the
# example writer) and CTest's through qemu-aarch64-static, with the arm64
# dynamic loader and libraries where Debian's multiarch puts them; a test
# that starts arm64 programs itself needs them registered with the kernel
# (scripts/qemu-namespace.sh aarch64, as scripts/test.sh runs them).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The machine's own programs (flatc), the arm64 libraries and packages.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
