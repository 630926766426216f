# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit Windows with MinGW-w64 (posix threads: C++20's std::thread and Qt need them), against the
# static Qt and libsodium that scripts/windows-toolchain builds. Used by scripts/windows-release and
# scripts/windows-test; TAVRINEL_WINDOWS_PREFIX (environment or cache) names that toolchain's folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR /usr/bin/x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT TAVRINEL_WINDOWS_PREFIX)
    if(DEFINED ENV{TAVRINEL_WINDOWS_PREFIX})
        set(TAVRINEL_WINDOWS_PREFIX $ENV{TAVRINEL_WINDOWS_PREFIX})
    else()
        set(TAVRINEL_WINDOWS_PREFIX $ENV{HOME}/.cache/tavrinel/windows-6.4.2)
    endif()
endif()
# try_compile projects read this file again: hand the folder on to them.
set(ENV{TAVRINEL_WINDOWS_PREFIX} ${TAVRINEL_WINDOWS_PREFIX})

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TAVRINEL_WINDOWS_PREFIX}/qt ${TAVRINEL_WINDOWS_PREFIX}/deps)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, rcc and uic of the same Qt version run on the build machine (qt6-base-dev-tools).
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config finds the cross-built libsodium only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${TAVRINEL_WINDOWS_PREFIX}/deps/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One program that needs no DLL beside it: the compiler's own runtime linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
