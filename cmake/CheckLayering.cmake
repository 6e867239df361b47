# Checks that the folders of src/ keep the direction of the layers, in what their files include
# and in what their libraries link, and that view-model libraries build on Qt Core alone.
#
#   cmake -DSOURCE_DIR=<folder holding src/> -DMANIFEST=<layering manifest> -P CheckLayering.cmake
#
# Prints one line per violation and fails when there is any.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT MANIFEST)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<dir> -DMANIFEST=<file> -P CheckLayering.cmake")
endif()
include(${MANIFEST})

# The platform folders that hold backends (and the factory that picks them). Above platform/
# only UserDefaults, the settings keys and the configuration lookups of platform/ itself, and
# the role interfaces of these folders, are used, through the backend factory.
set(backend_folders platform/x11/ platform/audio/ platform/speech/ platform/secure/ platform/desktop/
    platform/net/ platform/backends/)
set(service_folders models/ privacy/ system/ speech/ cleanup/ account/)

# What each layer may not include or link, by folder below src/.
set(forbidden_base platform/ ${service_folders} core/ ui/ app/)
set(forbidden_platform ${service_folders} core/ ui/ app/)
# Services get their backends from the service graph; only it uses the factory.
set(forbidden_service core/ ui/ app/ platform/backends/)
set(forbidden_core ui/ app/)
set(forbidden_ui app/ ${backend_folders})
set(forbidden_app "")

# The layer of a path below src/ ("ui/shell/X.h" → ui); empty outside the layers.
function(layer_of path out)
    set(layer "")
    if(path MATCHES "^base/")
        set(layer base)
    elseif(path MATCHES "^platform/")
        set(layer platform)
    elseif(path MATCHES "^core/")
        set(layer core)
    elseif(path MATCHES "^ui/")
        set(layer ui)
    elseif(path MATCHES "^app/")
        set(layer app)
    else()
        foreach(folder IN LISTS service_folders)
            string(FIND "${path}" "${folder}" at)
            if(at EQUAL 0)
                set(layer service)
            endif()
        endforeach()
    endif()
    set(${out} ${layer} PARENT_SCOPE)
endfunction()

# The forbidden folder that `path` lies in for `layer`; empty when allowed.
function(forbidden_for layer path out)
    set(hit "")
    foreach(folder IN LISTS forbidden_${layer})
        string(FIND "${path}" "${folder}" at)
        if(at EQUAL 0)
            set(hit ${folder})
            break()
        endif()
    endforeach()
    set(${out} "${hit}" PARENT_SCOPE)
endfunction()

set(violations 0)
macro(violation text)
    message("layering: ${text}")
    math(EXPR violations "${violations} + 1")
endmacro()

# Includes.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(SORT sources)
foreach(source IN LISTS sources)
    layer_of(${source} layer)
    if(NOT layer)
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        forbidden_for(${layer} "${included}" hit)
        if(hit)
            violation("src/${source} includes ${included} (${layer} may not use ${hit})")
        endif()
    endforeach()
endforeach()

# Links.
set(qt_core_only Qt6::Core QCoro6::Core)
set(display_modules Qt6::Gui Qt6::Widgets)
foreach(target IN LISTS QUORVEL_TARGETS)
    string(REGEX REPLACE "^src/" "" folder "${QUORVEL_FOLDER_${target}}/")
    layer_of("${folder}" layer)
    foreach(link IN LISTS QUORVEL_LINKS_${target})
        if(NOT DEFINED QUORVEL_FOLDER_${link})
            continue()
        endif()
        string(REGEX REPLACE "^src/" "" linked "${QUORVEL_FOLDER_${link}}/")
        if(layer)
            forbidden_for(${layer} "${linked}" hit)
            if(hit)
                violation("${target} links ${link} (${layer} may not use ${hit})")
            endif()
        endif()
    endforeach()

    if(NOT QUORVEL_VIEW_MODEL_${target})
        continue()
    endif()
    foreach(link IN LISTS QUORVEL_LINKS_${target})
        if(link MATCHES "^(Qt6?|QCoro6?)::" AND NOT link IN_LIST qt_core_only)
            violation("view-model library ${target} links ${link} (Qt Core only)")
        elseif(DEFINED QUORVEL_FOLDER_${link} AND QUORVEL_FOLDER_${link} MATCHES "^src/ui/"
               AND NOT QUORVEL_VIEW_MODEL_${link})
            violation("view-model library ${target} links the widget library ${link}")
        endif()
    endforeach()
    foreach(module IN LISTS display_modules)
        if(module IN_LIST QUORVEL_COMPILES_AGAINST_${target})
            violation("view-model library ${target} compiles against ${module} through what it links")
        endif()
    endforeach()
endforeach()

list(LENGTH sources file_count)
list(LENGTH QUORVEL_TARGETS target_count)
if(violations GREATER 0)
    message(FATAL_ERROR "${violations} layering violation(s)")
endif()
message("layering: ${file_count} files and ${target_count} libraries keep their layers")
