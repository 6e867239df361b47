# The libraries of src/ and the record of their layers.
#
# Direction: ui → core → services (models, system, speech, cleanup, privacy, account) → platform
# → base, with app/ above all. Every library exposes the src/ root, so headers keep their path
# below it ("platform/x11/X11EventTap.h"); what each layer may include and link is checked by the
# `layering_check` test (cmake/CheckLayering.cmake) from the manifest written here.
#
#   quorvel_add_library(<name> <source>...)
#       The static library of the folder whose CMakeLists.txt calls it. Link with PUBLIC only what
#       its own headers include; everything else PRIVATE.
#
#   quorvel_view_model_library(<name> SOURCES <source>... LIBS <library>...)
#       The view models behind a page or panel: plain classes on Qt Core that are tested without
#       a display. LIBS are linked PUBLIC and may name Qt6::Core (and QCoro6::Core) as their only
#       Qt module and any library of the layers below ui/; the check fails when a view-model
#       library links another Qt module or a widget library, or when Qt Gui or Widgets reach its
#       compile through what it links.
#
#   quorvel_write_layering_manifest(<file>)
#       Called once, after every target is defined.

function(quorvel_add_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES QUORVEL_FOLDER "${folder}")
    set_property(GLOBAL APPEND PROPERTY QUORVEL_LAYERED_TARGETS ${name})
endfunction()

function(quorvel_view_model_library name)
    cmake_parse_arguments(VM "" "" "SOURCES;LIBS" ${ARGN})
    quorvel_add_library(${name} ${VM_SOURCES})
    target_link_libraries(${name} PUBLIC ${VM_LIBS})
    set_target_properties(${name} PROPERTIES QUORVEL_VIEW_MODEL TRUE)
endfunction()

# Drops generator expressions and CMake's directory markers from a link list, and resolves
# aliases, leaving the names of libraries.
function(_quorvel_plain_links out)
    set(plain "")
    foreach(item IN LISTS ARGN)
        if(item MATCHES "^\\$<" OR item MATCHES "^::@")
            continue()
        endif()
        if(TARGET ${item})
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                set(item ${aliased})
            endif()
        endif()
        list(APPEND plain ${item})
    endforeach()
    set(${out} ${plain} PARENT_SCOPE)
endfunction()

# Every library whose headers a target's sources compile against: its own links and, through
# each, their public (not link-only) links, transitively.
function(_quorvel_compile_closure target out)
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(NOT direct)
        set(direct "")
    endif()
    _quorvel_plain_links(queue ${direct})
    set(seen "")
    while(queue)
        list(POP_FRONT queue item)
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(NOT TARGET ${item})
            continue()
        endif()
        get_target_property(exposed ${item} INTERFACE_LINK_LIBRARIES)
        if(exposed)
            _quorvel_plain_links(next ${exposed})
            list(APPEND queue ${next})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(quorvel_write_layering_manifest file)
    get_property(targets GLOBAL PROPERTY QUORVEL_LAYERED_TARGETS)
    set(text "# Written by quorvel_write_layering_manifest(); read by cmake/CheckLayering.cmake.\n")
    foreach(target IN LISTS targets)
        get_target_property(folder ${target} QUORVEL_FOLDER)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(NOT links)
            set(links "")
        endif()
        _quorvel_plain_links(links ${links})
        string(APPEND text "list(APPEND QUORVEL_TARGETS ${target})\n"
                           "set(QUORVEL_FOLDER_${target} \"${folder}\")\n"
                           "set(QUORVEL_LINKS_${target} \"${links}\")\n")
        get_target_property(viewModel ${target} QUORVEL_VIEW_MODEL)
        if(viewModel)
            _quorvel_compile_closure(${target} closure)
            string(APPEND text "set(QUORVEL_VIEW_MODEL_${target} TRUE)\n"
                               "set(QUORVEL_COMPILES_AGAINST_${target} \"${closure}\")\n")
        endif()
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()
