# Installs the build into a temporary prefix and checks that the program, its desktop entry and
# its icons land in the XDG folders. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/quorvel bin/quorvel-clipboard-keeper bin/quorvel-speech-model-check
             share/applications/quorvel.desktop share/icons/hicolor/scalable/apps/quorvel.svg
             share/icons/hicolor/scalable/status/quorvel-tray.svg
             share/icons/hicolor/scalable/status/quorvel-tray-symbolic.svg)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "missing after install: ${file}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/quorvel.desktop entry)
if(NOT entry MATCHES "\nExec=quorvel\n" OR NOT entry MATCHES "\nIcon=quorvel\n")
    message(FATAL_ERROR "the desktop entry does not start the installed program with its icon")
endif()
file(REMOVE_RECURSE ${PREFIX})
