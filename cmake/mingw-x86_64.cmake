# Cross toolchain for the Windows side of Kestrum: 64-bit Windows programs built with Debian's
# mingw-w64 (gcc-mingw-w64-x86-64 and g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KESTRUM_TOOLCHAIN_ARCH x86_64)
set(_kestrum_triple x86_64-w64-mingw32)
set(_kestrum_packages "gcc-mingw-w64-x86-64 and g++-mingw-w64-x86-64")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
