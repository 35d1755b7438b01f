# OpenSSL for the Windows build (scripts/openssl-windows builds it from Debian's source; the host
# build passes its prefix). Qt5Network.dll is linked against it for TLS, and the tool may link it
# too: after this, find_package(OpenSSL) has found it, so OpenSSL::Crypto and OpenSSL::SSL name
# the import libraries of the same libcrypto-3.dll and libssl-3.dll that Qt loads.
# KESTRUM_OPENSSL_DLLS lists those DLLs for the deployment.

include_guard(GLOBAL)

set(KESTRUM_WIN_OPENSSL_PREFIX "" CACHE PATH "OpenSSL 3 for Windows (from scripts/openssl-windows)")
if(NOT KESTRUM_WIN_OPENSSL_PREFIX OR NOT EXISTS ${KESTRUM_WIN_OPENSSL_PREFIX}/include/openssl/opensslv.h)
    message(FATAL_ERROR "KESTRUM_WIN_OPENSSL_PREFIX='${KESTRUM_WIN_OPENSSL_PREFIX}' holds no OpenSSL for Windows "
                        "(run scripts/openssl-windows; scripts/build passes the prefix it prints)")
endif()

# A Qt for Windows from before it spoke TLS loads no OpenSSL at all; it would build and deploy
# fine and fail only on the first HTTPS request.
set(_kestrum_qt_network_pri ${KESTRUM_WIN_QT_PREFIX}/mkspecs/modules/qt_lib_network_private.pri)
set(_kestrum_qt_network_features)
if(EXISTS ${_kestrum_qt_network_pri})
    file(STRINGS ${_kestrum_qt_network_pri} _kestrum_qt_network_features REGEX "enabled_features *=")
endif()
if(NOT _kestrum_qt_network_features MATCHES "openssl-linked")
    message(FATAL_ERROR "The Qt for Windows in ${KESTRUM_WIN_QT_PREFIX} is not linked against OpenSSL "
                        "(built by an older scripts/qt-windows): run scripts/qt-windows, then scripts/build")
endif()

list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRUM_WIN_OPENSSL_PREFIX})
set(OPENSSL_ROOT_DIR ${KESTRUM_WIN_OPENSSL_PREFIX})
# The import libraries, never the static archives beside them: one copy of OpenSSL in the process.
set(OPENSSL_USE_STATIC_LIBS OFF)
find_package(OpenSSL 3 REQUIRED)
foreach(_kestrum_lib IN LISTS OPENSSL_CRYPTO_LIBRARY OPENSSL_SSL_LIBRARY)
    if(NOT _kestrum_lib MATCHES "\\.dll\\.a$")
        message(FATAL_ERROR "find_package(OpenSSL) found ${_kestrum_lib}, not an import library")
    endif()
endforeach()

set(KESTRUM_OPENSSL_DLLS)
foreach(_kestrum_dll libcrypto-3.dll libssl-3.dll)
    if(NOT EXISTS ${KESTRUM_WIN_OPENSSL_PREFIX}/bin/${_kestrum_dll})
        message(FATAL_ERROR "${KESTRUM_WIN_OPENSSL_PREFIX}/bin/${_kestrum_dll} is missing (run scripts/openssl-windows)")
    endif()
    list(APPEND KESTRUM_OPENSSL_DLLS ${KESTRUM_WIN_OPENSSL_PREFIX}/bin/${_kestrum_dll})
endforeach()
