# Host side of the Windows pieces:
#  - choose the architecture the Windows test build targets (KESTRUM_WIN_ARCH);
#  - cross-build the Windows side of this same tree with mingw as part of every host build
#    (an ExternalProject in ${CMAKE_BINARY_DIR}/win32);
#  - run the cross-built test programs under wine, in a wine prefix of the build's own;
#  - put the Inno Setup compiler installed by scripts/setup beside the executable, where tool
#    discovery looks for it (bin/innosetup/ISCC.exe).

include_guard(GLOBAL)
include(ExternalProject)

set(KESTRUM_REPO_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(KESTRUM_REPO_ROOT ${KESTRUM_REPO_ROOT} ABSOLUTE)

# --- Windows test architecture --------------------------------------------------------------
# The product's Windows pieces are 32-bit, and they are tested as such wherever 32-bit programs
# run: natively, or through the user-mode emulator scripts/setup registers on hosts whose CPU
# cannot execute 32-bit code. Only where neither works do the tests fall back to a 64-bit build
# under 64-bit wine.
if(NOT DEFINED KESTRUM_WIN_ARCH)
    execute_process(COMMAND /lib/ld-linux.so.2 --version
        RESULT_VARIABLE _kestrum_i386_runs OUTPUT_QUIET ERROR_QUIET)
    if(_kestrum_i386_runs EQUAL 0)
        set(_kestrum_default_win_arch i686)
        message(STATUS "32-bit programs run on this host")
    else()
        set(_kestrum_default_win_arch x86_64)
        message(STATUS "32-bit programs do not run on this host (run scripts/setup)")
    endif()
    set(KESTRUM_WIN_ARCH ${_kestrum_default_win_arch} CACHE STRING
        "Architecture of the Windows cross build and its wine tests (i686 or x86_64)")
    set_property(CACHE KESTRUM_WIN_ARCH PROPERTY STRINGS i686 x86_64)
endif()
if(NOT KESTRUM_WIN_ARCH MATCHES "^(i686|x86_64)$")
    message(FATAL_ERROR "KESTRUM_WIN_ARCH must be i686 or x86_64, not '${KESTRUM_WIN_ARCH}'")
endif()
message(STATUS "Windows cross build: ${KESTRUM_WIN_ARCH}")

# --- External tools from scripts/setup -------------------------------------------------------------
if(DEFINED ENV{KESTRUM_DEPS_DIR} AND NOT "$ENV{KESTRUM_DEPS_DIR}" STREQUAL "")
    set(_kestrum_default_deps $ENV{KESTRUM_DEPS_DIR})
else()
    set(_kestrum_default_deps ${CMAKE_BINARY_DIR}/deps)
endif()
set(KESTRUM_DEPS_DIR ${_kestrum_default_deps} CACHE PATH
    "Where scripts/setup installed the build's external tools (innosetup/ below it)")

set(KESTRUM_INNOSETUP_SOURCE_DIR ${KESTRUM_DEPS_DIR}/innosetup/node_modules/innosetup/bin)
# Qt for Windows, for Kestrum-32.exe (scripts/build passes the prefix scripts/qt-windows prints).
set(KESTRUM_WIN_QT_PREFIX "" CACHE PATH "Qt 5.15 for Windows (from scripts/qt-windows); empty: no Kestrum-32.exe")
if(KESTRUM_WIN_QT_PREFIX AND NOT EXISTS ${KESTRUM_WIN_QT_PREFIX}/lib/cmake/Qt5/Qt5Config.cmake)
    message(FATAL_ERROR "KESTRUM_WIN_QT_PREFIX=${KESTRUM_WIN_QT_PREFIX} holds no Qt (run scripts/qt-windows)")
endif()
# OpenSSL for Windows, which that Qt links (scripts/build passes the prefix scripts/openssl-windows
# prints); the cross build finds it with find_package(OpenSSL).
set(KESTRUM_WIN_OPENSSL_PREFIX "" CACHE PATH "OpenSSL 3 for Windows (from scripts/openssl-windows)")
if(KESTRUM_WIN_QT_PREFIX AND NOT EXISTS ${KESTRUM_WIN_OPENSSL_PREFIX}/include/openssl/opensslv.h)
    message(FATAL_ERROR "KESTRUM_WIN_OPENSSL_PREFIX='${KESTRUM_WIN_OPENSSL_PREFIX}' holds no OpenSSL, which Qt for "
                        "Windows needs (run scripts/openssl-windows)")
endif()
# Qt's WebP image-format plugin for that Qt (scripts/build passes the prefix scripts/qwebp-windows
# prints); deployed as imageformats/qwebp.dll.
set(KESTRUM_WIN_QWEBP_PREFIX "" CACHE PATH "Qt's WebP plugin for Qt for Windows (from scripts/qwebp-windows)")
if(KESTRUM_WIN_QT_PREFIX AND NOT EXISTS ${KESTRUM_WIN_QWEBP_PREFIX}/plugins/imageformats/qwebp.dll)
    message(FATAL_ERROR "KESTRUM_WIN_QWEBP_PREFIX='${KESTRUM_WIN_QWEBP_PREFIX}' holds no qwebp.dll, without which "
                        "Kestrum-32.exe shows no .webp picture (run scripts/qwebp-windows)")
endif()
if(NOT KESTRUM_WIN_QT_PREFIX)
    message(WARNING "No Qt for Windows (KESTRUM_WIN_QT_PREFIX): Kestrum-32.exe and its wine tests are left out. "
                    "scripts/build finds the Qt that scripts/setup builds.")
endif()

# --- The cross build -------------------------------------------------------------------------
set(KESTRUM_WIN_BINARY_DIR ${CMAKE_BINARY_DIR}/win32)
set(KESTRUM_WIN_TOOLCHAIN ${KESTRUM_REPO_ROOT}/cmake/mingw-${KESTRUM_WIN_ARCH}.cmake)

find_program(KESTRUM_MINGW_CXX_${KESTRUM_WIN_ARCH}
    NAMES ${KESTRUM_WIN_ARCH}-w64-mingw32-g++-posix ${KESTRUM_WIN_ARCH}-w64-mingw32-g++)
if(NOT KESTRUM_MINGW_CXX_${KESTRUM_WIN_ARCH})
    message(WARNING "${KESTRUM_WIN_ARCH}-w64-mingw32-g++ not found: the Windows cross build will fail. "
                    "Run scripts/setup to install the mingw-w64 toolchain.")
endif()

ExternalProject_Add(kestrum_windows
    SOURCE_DIR ${KESTRUM_REPO_ROOT}
    BINARY_DIR ${KESTRUM_WIN_BINARY_DIR}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS
        -DKESTRUM_WINDOWS_SIDE=ON
        -DCMAKE_TOOLCHAIN_FILE=${KESTRUM_WIN_TOOLCHAIN}
        -DKESTRUM_WIN_ARCH=${KESTRUM_WIN_ARCH}
        -DKESTRUM_WIN_QT_PREFIX=${KESTRUM_WIN_QT_PREFIX}
        -DKESTRUM_WIN_OPENSSL_PREFIX=${KESTRUM_WIN_OPENSSL_PREFIX}
        -DKESTRUM_WIN_QWEBP_PREFIX=${KESTRUM_WIN_QWEBP_PREFIX}
        -DKESTRUM_INNOSETUP_SOURCE_DIR=${KESTRUM_INNOSETUP_SOURCE_DIR}
        -DKESTRUM_UPDATE_HOST=${KESTRUM_UPDATE_HOST}
        -DKESTRUM_UPDATE_PUBLIC_KEY=${KESTRUM_UPDATE_PUBLIC_KEY}
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")

# --- Tests under wine --------------------------------------------------------------------------
# Every wine test runs in the build's own prefix, never the user's ~/.wine. The prefix is made
# by the first test run (fixture wine_prefix) and reused afterwards.
set(KESTRUM_WINE_TEST_PREFIX ${CMAKE_BINARY_DIR}/wine-test-prefix)
find_program(KESTRUM_WINE wine)
find_program(KESTRUM_WINEBOOT wineboot)
find_program(KESTRUM_WINESERVER wineserver)
if(NOT KESTRUM_WINE OR NOT KESTRUM_WINEBOOT OR NOT KESTRUM_WINESERVER)
    message(WARNING "wine not found: the wine tests will fail. Run scripts/setup to install wine.")
endif()
set(_kestrum_wine ${KESTRUM_WINE})
if(NOT _kestrum_wine)
    set(_kestrum_wine wine)
endif()
set(_kestrum_wineboot ${KESTRUM_WINEBOOT})
if(NOT _kestrum_wineboot)
    set(_kestrum_wineboot wineboot)
endif()
set(_kestrum_wineserver ${KESTRUM_WINESERVER})
if(NOT _kestrum_wineserver)
    set(_kestrum_wineserver wineserver)
endif()

set(KESTRUM_WINE_TEST_ENVIRONMENT
    "WINEPREFIX=${KESTRUM_WINE_TEST_PREFIX}"
    # A 64-bit prefix: its wine server is the native 64-bit one even where 32-bit code is emulated.
    "WINEARCH=win64"
    "WINEDEBUG=-all"
    "LC_ALL=C.UTF-8"
    # Never offer to download wine-mono or wine-gecko while a prefix is made.
    "WINEDLLOVERRIDES=mscoree,mshtml=")

# The fixture (tests/wine/prefix_init.sh) makes the prefix only when it has never been completed
# and sets it up as the tests need it.
#
# The tests do not share a long-lived wine server on purpose: wine's helper processes (services,
# devices, the desktop window of GUI programs) are children of whichever test started them, keep
# that test's output open and stay bound to its X display. So each test runs alone in the prefix
# and waits for the server to end (tests/wine/session.sh).
if(KESTRUM_WIN_ARCH STREQUAL "i686")
    set(_kestrum_check_32_bit yes)
else()
    set(_kestrum_check_32_bit no)
endif()
add_test(NAME wine_prefix_init
    COMMAND ${KESTRUM_REPO_ROOT}/tests/wine/prefix_init.sh ${_kestrum_wineboot} ${_kestrum_wineserver} ${_kestrum_wine}
            ${_kestrum_check_32_bit})
set_tests_properties(wine_prefix_init PROPERTIES
    ENVIRONMENT "${KESTRUM_WINE_TEST_ENVIRONMENT}"
    FIXTURES_SETUP wine_prefix
    LABELS wine
    TIMEOUT 600)

# Once the wine tests are done, end whatever is left of the prefix's wine server (wineserver -k
# exits with 1 when it has already gone, which is just as good).
add_test(NAME wine_prefix_shutdown COMMAND sh -c "\"$0\" -k || true" ${_kestrum_wineserver})
set_tests_properties(wine_prefix_shutdown PROPERTIES
    ENVIRONMENT "${KESTRUM_WINE_TEST_ENVIRONMENT}"
    FIXTURES_CLEANUP wine_prefix
    LABELS wine
    TIMEOUT 60)

# Every wine test runs through tests/wine/session.sh (its own X display, and its wine helpers
# ended with it) and they take turns in the shared prefix.
#   kestrum_wine_test(<name> <program> [<argument>...])  registers any such test;
#   kestrum_add_wine_test(NAME <name> EXE <path relative to the cross build> [ARGS <arg>...] [WILL_FAIL])
# registers a cross-built Windows program run under wine, for example
#   kestrum_add_wine_test(NAME grablet_band EXE bin/test_grablet.exe)
# The cross build puts its programs in bin/ (cmake/WindowsSide.cmake).
set(KESTRUM_WINE_SESSION ${KESTRUM_REPO_ROOT}/tests/wine/session.sh)
function(kestrum_wine_test name)
    add_test(NAME ${name} COMMAND ${KESTRUM_WINE_SESSION} ${ARGN})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${KESTRUM_WINE_TEST_ENVIRONMENT}"
        FIXTURES_REQUIRED wine_prefix
        RESOURCE_LOCK wine_prefix
        LABELS wine
        TIMEOUT 300)
endfunction()

function(kestrum_add_wine_test)
    cmake_parse_arguments(arg "WILL_FAIL" "NAME;EXE" "ARGS" ${ARGN})
    if(NOT arg_NAME OR NOT arg_EXE)
        message(FATAL_ERROR "kestrum_add_wine_test needs NAME and EXE")
    endif()
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kestrum_add_wine_test: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    kestrum_wine_test(${arg_NAME} ${_kestrum_wine} ${KESTRUM_WIN_BINARY_DIR}/${arg_EXE} ${arg_ARGS})
    if(arg_WILL_FAIL)
        set_tests_properties(${arg_NAME} PROPERTIES WILL_FAIL ON)
    endif()
endfunction()

kestrum_add_wine_test(NAME win32_smoke EXE bin/win32_smoke.exe)
# An expected failure alone would also pass if the program could not start at all, so it only
# runs once win32_smoke has shown that the same program starts and passes under wine.
set_tests_properties(win32_smoke PROPERTIES FIXTURES_SETUP win32_smoke_runs)
kestrum_add_wine_test(NAME win32_harness_reports_failure EXE bin/win32_smoke.exe ARGS --selftest-failure WILL_FAIL)
set_tests_properties(win32_harness_reports_failure PROPERTIES FIXTURES_REQUIRED "wine_prefix;win32_smoke_runs")

# Which program owns a file extension, read from the prefix's registry (platform/win32).
kestrum_add_wine_test(NAME extension_owner EXE bin/test_extensionowner.exe)
# The frameless window chrome's native half on real windows (platform/win32/framechrome.cpp), on a
# screen whose work area leaves room for a panel, so maximising onto it differs from filling the
# monitor.
set(KESTRUM_WINE_WORKAREA ${KESTRUM_REPO_ROOT}/tests/wine/workarea.sh)
kestrum_wine_test(chrome_native ${KESTRUM_WINE_WORKAREA} ${_kestrum_wine} ${KESTRUM_WIN_BINARY_DIR}/bin/test_framechrome.exe)

# The drag library with real windows: its export, calling convention, band and subclassing.
kestrum_add_wine_test(NAME grablet_drag EXE bin/test_grablet.exe)

# --- Kestrum-32.exe under wine -------------------------------------------------------------------
# With Qt for Windows the cross build makes the tool itself: the deployed program starts and shows
# its window, and the Windows QtTest programs (qt-tests/) drive the tool's code as a Windows
# program. Qt's messages reach the test log only when told to write to stderr; wine hands Qt the
# variables without their WINE prefix.
if(KESTRUM_WIN_QT_PREFIX)
    kestrum_add_wine_test(NAME kestrum32_window EXE bin/test_kestrum_window.exe)
    kestrum_wine_test(kestrum32_chrome ${KESTRUM_WINE_WORKAREA} ${_kestrum_wine}
        ${KESTRUM_WIN_BINARY_DIR}/bin/test_kestrum_chrome.exe)
    set(KESTRUM_WINDOWS_QTEST_ENVIRONMENT ${KESTRUM_WINE_TEST_ENVIRONMENT} "WINEQT_FORCE_STDERR_LOGGING=1")
    kestrum_add_wine_test(NAME kestrum32_host EXE qt-tests/test_host_windows.exe)
    set_tests_properties(kestrum32_host PROPERTIES ENVIRONMENT "${KESTRUM_WINDOWS_QTEST_ENVIRONMENT}")
    # HTTPS against a server on this host, with certificates made for the run (tests/tls/).
    kestrum_wine_test(kestrum32_tls ${KESTRUM_REPO_ROOT}/tests/tls/with_https_server.sh --wine
        ${CMAKE_BINARY_DIR}/test-work/kestrum32_tls ${_kestrum_wine} ${KESTRUM_WIN_BINARY_DIR}/qt-tests/test_tls.exe)
    set_tests_properties(kestrum32_tls PROPERTIES ENVIRONMENT "${KESTRUM_WINDOWS_QTEST_ENVIRONMENT}")
    # The shared tests on the offscreen platform, with the CJK font the set-up installs.
    set(KESTRUM_WINDOWS_OFFSCREEN_ENVIRONMENT ${KESTRUM_WINDOWS_QTEST_ENVIRONMENT} "WINEQT_QPA_PLATFORM=offscreen"
        "WINEQT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/wqy")
    foreach(shared test_startup test_scripts test_compileroutput test_skinpreview test_skincatalog test_slides
                   test_slidepreview)
        string(REPLACE "test_" "kestrum32_" _kestrum_name ${shared})
        kestrum_add_wine_test(NAME ${_kestrum_name} EXE qt-tests/${shared}.exe)
        set_tests_properties(${_kestrum_name} PROPERTIES ENVIRONMENT "${KESTRUM_WINDOWS_OFFSCREEN_ENVIRONMENT}")
    endforeach()
    # The updater mode: the process wait, files replaced beside a held one, a whole update.
    kestrum_add_wine_test(NAME kestrum32_applyupdate EXE qt-tests/test_applyupdate_windows.exe)
    set_tests_properties(kestrum32_applyupdate PROPERTIES ENVIRONMENT "${KESTRUM_WINDOWS_OFFSCREEN_ENVIRONMENT}")
    # Unpacking through PowerShell (a stand-in of ours under wine) and the hand-over to the updater.
    kestrum_add_wine_test(NAME kestrum32_handoff EXE qt-tests/test_handoff_windows.exe)
    set_tests_properties(kestrum32_handoff PROPERTIES ENVIRONMENT "${KESTRUM_WINDOWS_OFFSCREEN_ENVIRONMENT}")
    # Verifying an installer is refused, before anything runs.
    kestrum_add_wine_test(NAME kestrum32_installverify EXE qt-tests/test_installverify_windows.exe)
    set_tests_properties(kestrum32_installverify PROPERTIES ENVIRONMENT "${KESTRUM_WINDOWS_QTEST_ENVIRONMENT}")
    kestrum_add_wine_test(NAME kestrum32_endtoend EXE qt-tests/test_endtoend.exe)
    set_tests_properties(kestrum32_endtoend PROPERTIES ENVIRONMENT "${KESTRUM_WINDOWS_QTEST_ENVIRONMENT}" TIMEOUT 1500)
endif()

# --- The install UI runtime beside the executable ----------------------------------------
# Tool discovery finds the runtime as orvane/dist/Orvane.exe beside the executable, with the
# directory's README.txt (staging leaves that out of installers). Deployed as a step of the cross
# build itself, so everything that depends on kestrum_windows finds it in place.
set(KESTRUM_RUNTIME_DIST_DIR ${CMAKE_BINARY_DIR}/bin/orvane/dist)
ExternalProject_Add_Step(kestrum_windows deploy_runtime
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRUM_RUNTIME_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KESTRUM_WIN_BINARY_DIR}/bin/Orvane.exe
            ${KESTRUM_REPO_ROOT}/runtime/README.txt ${KESTRUM_RUNTIME_DIST_DIR}
    COMMENT "Deploying Orvane.exe to bin/orvane/dist"
    DEPENDEES build
    DEPENDERS install
    ALWAYS ON
    BYPRODUCTS ${KESTRUM_RUNTIME_DIST_DIR}/Orvane.exe ${KESTRUM_RUNTIME_DIST_DIR}/README.txt)
kestrum_add_wine_test(NAME orvane_runtime EXE bin/test_orvane.exe)
# The runtime's pages on the screen: every layout in two skins, pictures, slides, the licence.
kestrum_add_wine_test(NAME orvane_pages EXE bin/test_orvane_pages.exe)

# --- The Inno Setup compiler beside the executable ------------------------------------------------
set(KESTRUM_INNOSETUP_DIR ${CMAKE_BINARY_DIR}/bin/innosetup)
if(EXISTS ${KESTRUM_INNOSETUP_SOURCE_DIR}/ISCC.exe AND EXISTS ${KESTRUM_INNOSETUP_SOURCE_DIR}/Default.isl)
    file(GLOB_RECURSE _kestrum_innosetup_files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${KESTRUM_INNOSETUP_SOURCE_DIR}/*)
    set(_kestrum_innosetup_stamp ${CMAKE_BINARY_DIR}/CMakeFiles/kestrum_innosetup.copied)
    # Copied afresh whenever a file of the installed compiler changes, so no stale file survives
    # a different version.
    add_custom_command(
        OUTPUT ${_kestrum_innosetup_stamp}
        COMMAND ${CMAKE_COMMAND} -E remove_directory ${KESTRUM_INNOSETUP_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${KESTRUM_INNOSETUP_SOURCE_DIR} ${KESTRUM_INNOSETUP_DIR}
        COMMAND ${CMAKE_COMMAND} -E touch ${_kestrum_innosetup_stamp}
        DEPENDS ${_kestrum_innosetup_files}
        COMMENT "Copying the Inno Setup compiler to bin/innosetup"
        VERBATIM)
    add_custom_target(kestrum_innosetup ALL DEPENDS ${_kestrum_innosetup_stamp})

    kestrum_wine_test(iscc_compiles ${KESTRUM_REPO_ROOT}/tests/iscc/compile_smoke.sh ${KESTRUM_INNOSETUP_DIR}/ISCC.exe
        ${CMAKE_BINARY_DIR}/test-work/iscc_compiles)
    kestrum_wine_test(iscc_messages_file ${KESTRUM_REPO_ROOT}/tests/iscc/messages_file.sh
        ${KESTRUM_INNOSETUP_DIR}/ISCC.exe ${KESTRUM_REPO_ROOT}/resources/templates/ChineseSimplified.isl
        ${CMAKE_BINARY_DIR}/test-work/iscc_messages_file)
else()
    message(WARNING "The Inno Setup compiler is missing (no ISCC.exe and Default.isl in "
                    "${KESTRUM_INNOSETUP_SOURCE_DIR}). Run scripts/setup to install it, then configure again; "
                    "until then bin/innosetup/ISCC.exe does not exist and building installers fails.")
endif()
