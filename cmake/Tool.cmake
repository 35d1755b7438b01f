# The tool itself: its libraries and the Kestrum-<bits> executable. Included by the host build
# (CMakeLists.txt) and by the Windows cross build (cmake/WindowsSide.cmake), which builds the same
# sources against Qt for Windows into Kestrum-32.exe.

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Test)
# Update archives: OpenSSL checks their signatures (on Windows the libcrypto-3.dll that Qt loads
# for TLS, found by cmake/WindowsOpenSSL.cmake), libarchive unpacks them where PowerShell is not.
if(NOT WIN32)
    find_package(OpenSSL 3 REQUIRED)
    find_package(LibArchive REQUIRED)
endif()

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Per-build constants: the pointer width of the build is its architecture tag.
math(EXPR KESTRUM_ARCH_TAG "${CMAKE_SIZEOF_VOID_P} * 8")
set(KESTRUM_VERSION_NUMBER ${PROJECT_VERSION_MAJOR})
set(KESTRUM_EXE_NAME Kestrum-${KESTRUM_ARCH_TAG})
set(KESTRUM_OWN_EXE_NAME ${KESTRUM_EXE_NAME}${CMAKE_EXECUTABLE_SUFFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/buildconstants.h.in ${CMAKE_BINARY_DIR}/generated/buildconstants.h @ONLY)

# Where updates come from, and the Ed25519 key (base64 of its 32 bytes) that must have signed
# them. The default host lies under the reserved .invalid domain: a build nobody configured never
# reaches a real server. An empty key asks for no signature.
set(KESTRUM_UPDATE_HOST "update.kestrum.invalid" CACHE STRING "Host (and optional :port) of the update server")
set(KESTRUM_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that signs update archives; empty: none")

add_library(kestrum_core STATIC)
target_include_directories(kestrum_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(kestrum_core PUBLIC Qt5::Core Qt5::Network)

# Core stays free of QtGui; what decodes and writes pictures without widgets (the install UI's
# staging and live preview) is a library of its own between core and the widgets.
add_library(kestrum_staging STATIC)
target_link_libraries(kestrum_staging PUBLIC kestrum_core Qt5::Gui)

add_library(kestrum_ui STATIC)
target_link_libraries(kestrum_ui PUBLIC kestrum_staging Qt5::Gui Qt5::Widgets)

# The command line builds without a window: the build run and the form's rules, no widgets.
add_library(kestrum_cli STATIC)
target_link_libraries(kestrum_cli PUBLIC kestrum_staging)

add_subdirectory(resources)
add_subdirectory(platform)
add_subdirectory(shared)
add_subdirectory(pipeline)
add_subdirectory(app)
add_subdirectory(ui)
add_subdirectory(update)
add_subdirectory(verify)
add_subdirectory(cli)

# A GUI-subsystem program on Windows; Qt's WinMain adapter turns the wide command line into
# main's arguments.
add_executable(${KESTRUM_EXE_NAME} WIN32 app/main.cpp)
target_link_libraries(${KESTRUM_EXE_NAME} PRIVATE kestrum_ui kestrum_cli)
