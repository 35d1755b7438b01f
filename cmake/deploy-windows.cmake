# Makes a folder that runs Kestrum on Windows as it is: run as a script at build time by the
# Windows cross build (cmake/WindowsDeploy.cmake).
#   cmake -DDEST=<dir> -DQT_PREFIX=<qt> -DSTRIP=<strip> -DQT_MODULES=Core;Gui;...
#         -DPLUGINS=platforms/qwindows;... [-DPLUGIN_FILES=<.../<kind>/<name>.dll>...] -DRUNTIME_DLLS=<paths>
#         -DOPENSSL_DLLS=<paths> -DPROGRAMS=<paths>
#         [-DINNOSETUP_DIR=<dir>] [-DORVANE_FILES=<paths>] [-DTRANSLATIONS=<paths>] -P deploy-windows.cmake
# A file is copied only when the folder lacks it or its source changed since it was deployed, so an
# unchanged build deploys in no time. "Changed" means another source file, or one of another time
# or size: a Qt built at another time (new configure options) replaces the deployed DLLs even
# though its files are older than the copies. What one deployment put there and the next one no
# longer does is removed; files that the deployments never wrote stay. The record of what was
# deployed from where lives beside the folder (<dir>.deployed), never in it, since the folder is
# what users get. Programs and Qt's, OpenSSL's and mingw's DLLs are stripped on the way (they carry
# symbol tables and debug information nothing reads there: 47 MB of DLLs become 27 MB).

cmake_minimum_required(VERSION 3.16)

# Lists arrive with "|" between their elements.
foreach(list QT_MODULES PLUGINS PLUGIN_FILES RUNTIME_DLLS OPENSSL_DLLS PROGRAMS ORVANE_FILES TRANSLATIONS)
    string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()

foreach(required DEST QT_PREFIX STRIP PROGRAMS)
    if(NOT ${required})
        message(FATAL_ERROR "deploy-windows.cmake: ${required} is not set")
    endif()
endforeach()

# The previous deployment's record: one line per file, "<path in DEST>|<source>|<time>|<size>".
set(manifest "${DEST}.deployed")
set(previous_files)
if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" previous_lines)
    foreach(line IN LISTS previous_lines)
        string(FIND "${line}" "|" bar)
        if(bar GREATER 0)
            string(SUBSTRING "${line}" 0 ${bar} relative)
            list(APPEND previous_files "${relative}")
            set("previous_origin.${relative}" "${line}")
        endif()
    endforeach()
endif()
set(deployed_lines)
set(deployed_files)

function(deploy_file source dest_dir strip)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "deploy-windows.cmake: ${source} does not exist")
    endif()
    get_filename_component(name "${source}" NAME)
    set(target "${dest_dir}/${name}")
    file(RELATIVE_PATH relative "${DEST}" "${target}")
    file(TIMESTAMP "${source}" time "%Y-%m-%dT%H:%M:%S" UTC)
    file(SIZE "${source}" size)
    set(line "${relative}|${source}|${time}|${size}")
    set(deployed_lines ${deployed_lines} "${line}" PARENT_SCOPE)
    set(deployed_files ${deployed_files} "${relative}" PARENT_SCOPE)
    if(EXISTS "${target}" AND "${previous_origin.${relative}}" STREQUAL "${line}")
        return()
    endif()
    file(MAKE_DIRECTORY "${dest_dir}")
    if(strip)
        execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${target}" "${source}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "deploy-windows.cmake: ${STRIP} failed on ${source}")
        endif()
    else()
        file(COPY "${source}" DESTINATION "${dest_dir}")
    endif()
endfunction()

# The programs are built with debug information for the build tree; the folder gets them without.
foreach(program IN LISTS PROGRAMS)
    deploy_file("${program}" "${DEST}" ON)
endforeach()
foreach(module IN LISTS QT_MODULES)
    deploy_file("${QT_PREFIX}/bin/Qt5${module}.dll" "${DEST}" ON)
endforeach()
foreach(plugin IN LISTS PLUGINS)
    get_filename_component(kind "${plugin}" DIRECTORY)
    deploy_file("${QT_PREFIX}/plugins/${plugin}.dll" "${DEST}/${kind}" ON)
endforeach()
# Plugins built outside Qt's tree go into the folder named after their kind, as Qt's own do.
foreach(plugin IN LISTS PLUGIN_FILES)
    get_filename_component(kind "${plugin}" DIRECTORY)
    get_filename_component(kind "${kind}" NAME)
    deploy_file("${plugin}" "${DEST}/${kind}" ON)
endforeach()
foreach(dll IN LISTS RUNTIME_DLLS)
    deploy_file("${dll}" "${DEST}" ON)
endforeach()
# Qt5Network.dll imports them by name: they belong beside it, not somewhere on the search path.
foreach(dll IN LISTS OPENSSL_DLLS)
    deploy_file("${dll}" "${DEST}" ON)
endforeach()

# The bundled compiler and the install UI runtime, where tool discovery looks for them.
if(INNOSETUP_DIR)
    file(GLOB_RECURSE innosetup_files RELATIVE "${INNOSETUP_DIR}" "${INNOSETUP_DIR}/*")
    foreach(relative IN LISTS innosetup_files)
        get_filename_component(sub "${relative}" DIRECTORY)
        deploy_file("${INNOSETUP_DIR}/${relative}" "${DEST}/innosetup/${sub}" OFF)
    endforeach()
endif()
foreach(file IN LISTS ORVANE_FILES)
    deploy_file("${file}" "${DEST}/orvane/dist" OFF)
endforeach()
foreach(file IN LISTS TRANSLATIONS)
    deploy_file("${file}" "${DEST}/translations" OFF)
endforeach()

# What the previous deployment wrote and this one did not is gone from the sources' list.
foreach(relative IN LISTS previous_files)
    if(NOT relative IN_LIST deployed_files)
        file(REMOVE "${DEST}/${relative}")
    endif()
endforeach()
string(REPLACE ";" "\n" manifest_text "${deployed_lines}")
file(WRITE "${manifest}" "${manifest_text}\n")
