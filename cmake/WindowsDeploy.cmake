# Deployment of Qt programs of the Windows cross build: the Qt DLLs, plugins (Qt's own and the
# WebP one scripts/qwebp-windows builds for that Qt), OpenSSL's DLLs
# (which Qt5Network.dll links) and mingw's C++ runtime DLLs beside the programs, plus the bundled
# compiler and the install UI runtime.
#   kestrum_windows_deploy(<target> DEST <dir> PROGRAMS <targets...> [FOR_TESTS])
# adds <target> (built by default) that keeps <dir> complete. FOR_TESTS adds QtTest and the
# offscreen platform plugin.

include_guard(GLOBAL)

# mingw's runtime DLLs that Qt's DLLs (and, for one shared runtime, our programs) link: the
# compiler knows where its own copies are.
set(KESTRUM_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE _kestrum_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_kestrum_dll}" OR NOT EXISTS "${_kestrum_dll}")
        if(dll STREQUAL "libgcc_s_dw2-1.dll" AND NOT KESTRUM_WIN_ARCH STREQUAL "i686")
            continue() # 64-bit mingw unwinds with SEH and ships libgcc_s_seh-1.dll instead
        endif()
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    get_filename_component(_kestrum_dll ${_kestrum_dll} REALPATH)
    list(APPEND KESTRUM_MINGW_RUNTIME_DLLS ${_kestrum_dll})
endforeach()

# Qt's own texts in Simplified Chinese (translations are the same files on every platform): the
# host's copy from Debian's qttranslations5-l10n, which scripts/setup installs.
find_file(KESTRUM_QT_ZH_TRANSLATION qtbase_zh_CN.qm PATHS /usr/share/qt5/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KESTRUM_QT_ZH_TRANSLATION)
    message(FATAL_ERROR "qtbase_zh_CN.qm not found in /usr/share/qt5/translations: run scripts/setup "
                        "(it installs qttranslations5-l10n)")
endif()

if(NOT CMAKE_STRIP)
    find_program(CMAKE_STRIP NAMES ${KESTRUM_WIN_ARCH}-w64-mingw32-strip REQUIRED)
endif()

function(kestrum_windows_deploy name)
    cmake_parse_arguments(arg "FOR_TESTS" "DEST" "PROGRAMS" ${ARGN})
    set(modules Core Gui Widgets Network)
    set(plugins platforms/qwindows imageformats/qgif imageformats/qico imageformats/qjpeg
        styles/qwindowsvistastyle)
    if(arg_FOR_TESTS)
        list(APPEND modules Test)
        list(APPEND plugins platforms/qoffscreen)
    endif()
    # Built outside Qt's tree, for that Qt: a full path ending in <kind>/<name>.dll.
    set(plugin_files)
    if(KESTRUM_WIN_QWEBP_PREFIX)
        list(APPEND plugin_files ${KESTRUM_WIN_QWEBP_PREFIX}/plugins/imageformats/qwebp.dll)
    endif()
    set(program_files)
    foreach(program IN LISTS arg_PROGRAMS)
        list(APPEND program_files $<TARGET_FILE:${program}>)
    endforeach()
    set(orvane_files $<TARGET_FILE:Orvane> ${CMAKE_SOURCE_DIR}/runtime/README.txt)
    # Lists travel to the script with "|" for ";", which add_custom_target would split.
    string(REPLACE ";" "|" modules "${modules}")
    string(REPLACE ";" "|" plugins "${plugins}")
    string(REPLACE ";" "|" plugin_files "${plugin_files}")
    string(REPLACE ";" "|" program_files "${program_files}")
    string(REPLACE ";" "|" runtime_dlls "${KESTRUM_MINGW_RUNTIME_DLLS}")
    string(REPLACE ";" "|" openssl_dlls "${KESTRUM_OPENSSL_DLLS}")
    string(REPLACE ";" "|" orvane_files "${orvane_files}")
    add_custom_target(${name} ALL
        COMMAND ${CMAKE_COMMAND} -DDEST=${arg_DEST} -DQT_PREFIX=${KESTRUM_WIN_QT_PREFIX} -DSTRIP=${CMAKE_STRIP}
            -DQT_MODULES=${modules} -DPLUGINS=${plugins} -DPLUGIN_FILES=${plugin_files} -DRUNTIME_DLLS=${runtime_dlls}
            -DOPENSSL_DLLS=${openssl_dlls}
            -DPROGRAMS=${program_files} -DINNOSETUP_DIR=${KESTRUM_INNOSETUP_SOURCE_DIR}
            -DORVANE_FILES=${orvane_files} -DTRANSLATIONS=${KESTRUM_QT_ZH_TRANSLATION} -P ${CMAKE_SOURCE_DIR}/cmake/deploy-windows.cmake
        DEPENDS ${arg_PROGRAMS} Orvane
        COMMENT "Deploying ${arg_PROGRAMS} with Qt to ${arg_DEST}"
        VERBATIM)
endfunction()
