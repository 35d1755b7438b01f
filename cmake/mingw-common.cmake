# Shared part of the mingw-w64 toolchain files; the including file sets CMAKE_SYSTEM_PROCESSOR,
# KESTRUM_TOOLCHAIN_ARCH and _kestrum_triple (and _kestrum_packages for the error message).
#
# The posix thread flavour of the compilers is preferred so std::thread and std::mutex work;
# every program and DLL links libgcc, libstdc++ and winpthread statically, so what we build
# runs under wine (and on a bare Windows) without shipping mingw's runtime DLLs.

set(CMAKE_SYSTEM_NAME Windows)

find_program(_kestrum_mingw_cc NAMES ${_kestrum_triple}-gcc-posix ${_kestrum_triple}-gcc)
find_program(_kestrum_mingw_cxx NAMES ${_kestrum_triple}-g++-posix ${_kestrum_triple}-g++)
find_program(_kestrum_mingw_rc NAMES ${_kestrum_triple}-windres)
if(NOT _kestrum_mingw_cc OR NOT _kestrum_mingw_cxx)
    message(FATAL_ERROR "${_kestrum_triple} compilers not found: run scripts/setup "
                        "(it installs ${_kestrum_packages})")
endif()
set(CMAKE_C_COMPILER ${_kestrum_mingw_cc})
set(CMAKE_CXX_COMPILER ${_kestrum_mingw_cxx})
if(_kestrum_mingw_rc)
    set(CMAKE_RC_COMPILER ${_kestrum_mingw_rc})
endif()

# Headers and libraries come from the mingw sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_kestrum_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(_kestrum_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kestrum_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_kestrum_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kestrum_static_runtime}")
