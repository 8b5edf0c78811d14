# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit ARM Linux with Debian's cross toolchain (crossbuild-essential-arm64) and the
# :arm64 packages of the libraries the build links (scripts/cross.sh installs them).
# Programs the build runs on what it builds run under qemu-aarch64; JUCE's juceaide is
# the build machine's own (JUCE_DIR names the native JUCE package).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target")
# The target's loader and C library from the :arm64 packages (/lib/ld-linux-aarch64.so.1),
# the same build as the libraries beside them: the cross toolchain's own copy
# (qemu-aarch64 -L /usr/aarch64-linux-gnu) is another build of glibc, and programs
# mixing the two hang at exit.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
