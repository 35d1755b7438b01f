# The Windows side of the tree, configured by the host build (cmake/CrossBuild.cmake) with one
# of the mingw toolchain files. Everything here is a Windows program or DLL; the host build's
# CTest runs the test programs through wine.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    message(FATAL_ERROR "KESTRUM_WINDOWS_SIDE needs a Windows toolchain, for example "
                        "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake")
endif()

# The architecture the host build asked for. A hand-made cross build may leave it out, then the
# toolchain file's architecture stands.
if(NOT KESTRUM_WIN_ARCH)
    set(KESTRUM_WIN_ARCH ${KESTRUM_TOOLCHAIN_ARCH})
endif()
if(KESTRUM_WIN_ARCH STREQUAL "i686")
    set(KESTRUM_WIN_POINTER_BITS 32)
elseif(KESTRUM_WIN_ARCH STREQUAL "x86_64")
    set(KESTRUM_WIN_POINTER_BITS 64)
else()
    message(FATAL_ERROR "KESTRUM_WIN_ARCH must be i686 or x86_64, not '${KESTRUM_WIN_ARCH}'")
endif()

if(CMAKE_VERSION VERSION_LESS 3.21)
    set(CMAKE_C_STANDARD 11)
else()
    set(CMAKE_C_STANDARD 17)
endif()
set(CMAKE_C_STANDARD_REQUIRED ON)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra)
# 32-bit code does its floating point in SSE2, as every 64-bit build does: x87's 80-bit
# intermediates round differently (900 × 0.58 truncates to 521 there, to 522 everywhere else),
# so sizes and positions would differ by a pixel between builds. Qt for Windows needs SSE2 anyway.
if(KESTRUM_WIN_ARCH STREQUAL "i686")
    add_compile_options(-msse2 -mfpmath=sse)
endif()
# Wide-character Win32 API throughout; Windows 7 is the oldest system we build for.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601)

# Programs and DLLs side by side, so a test program finds the DLL it loads.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

add_subdirectory(platform/win32)
add_subdirectory(tests/win32)
add_subdirectory(runtime)
add_subdirectory(grablet)

# --- The tool as a Windows program -----------------------------------------------------------------
# Kestrum-32.exe, built from the same sources against Qt for Windows (scripts/qt-windows builds
# it once per machine; the host build passes its prefix). Deployed twice: Kestrum-32/ is the
# folder users get, qt-tests/ holds the Windows QtTest programs with the same companions.
set(KESTRUM_WIN_QT_PREFIX "" CACHE PATH "Qt 5.15 for Windows (from scripts/qt-windows); empty: no Kestrum-32.exe")
set(KESTRUM_INNOSETUP_SOURCE_DIR "" CACHE PATH "The Inno Setup compiler to deploy beside Kestrum-32.exe")
set(KESTRUM_WIN_QWEBP_PREFIX "" CACHE PATH "Qt's WebP plugin for that Qt (from scripts/qwebp-windows)")
if(KESTRUM_WIN_QT_PREFIX)
    if(NOT KESTRUM_WIN_ARCH STREQUAL "i686")
        message(FATAL_ERROR "Qt for Windows is built for i686 only; this cross build is ${KESTRUM_WIN_ARCH}")
    endif()
    # A tree configured against another Qt for Windows (an older build of scripts/qt-windows) has
    # that Qt's package directories cached; they would win over the new prefix.
    if(DEFINED CACHE{Qt5_DIR} AND NOT Qt5_DIR MATCHES "^${KESTRUM_WIN_QT_PREFIX}/")
        get_cmake_property(_kestrum_cached CACHE_VARIABLES)
        foreach(_kestrum_var IN LISTS _kestrum_cached)
            if(_kestrum_var MATCHES "^Qt5[A-Za-z]*_DIR$")
                unset(${_kestrum_var} CACHE)
            endif()
        endforeach()
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRUM_WIN_QT_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${KESTRUM_WIN_QT_PREFIX})
    # Qt's DLLs link mingw's shared C++ runtime; the tool and its tests link the same one rather
    # than static copies, so there is one heap and one exception unwinder in the process.
    set(CMAKE_EXE_LINKER_FLAGS "")
    set(CMAKE_SHARED_LINKER_FLAGS "")
    include(cmake/WindowsOpenSSL.cmake)
    include(cmake/Tool.cmake)
    include(cmake/WindowsDeploy.cmake)
    kestrum_windows_deploy(deploy_kestrum DEST ${CMAKE_BINARY_DIR}/Kestrum-32 PROGRAMS ${KESTRUM_EXE_NAME})
    add_subdirectory(tests/windows)
endif()
