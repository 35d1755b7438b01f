# Cross toolchain for the Windows side of Kestrum: 32-bit Windows programs built with Debian's
# mingw-w64 (gcc-mingw-w64-i686 and g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KESTRUM_TOOLCHAIN_ARCH i686)
set(_kestrum_triple i686-w64-mingw32)
set(_kestrum_packages "gcc-mingw-w64-i686 and g++-mingw-w64-i686")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
