# The install: `cmake --install <build> --prefix <prefix>` (the Makefile's
# `make install PREFIX=...`, by default ~/.local) puts the program where the
# XDG and FHS conventions name, and the program finds everything from its
# executable's folder:
#   libexec/murmurscribe/                     the program, started from its desktop entry, and
#                                             beside it the programs it starts, as in the build
#   bin/murmurscribe                          the command-line helper, the command a user runs
#                                             (the program's own name for it; a program there
#                                             would take the name the helper's links use)
#   lib/murmurscribe/                         the ONNX speech library, beside no system one
#   share/murmurscribe/                       cue sounds, catalogue, notices, build receipt
#                                             (ResourceLocator's "../../share/murmurscribe")
#   share/applications/, share/icons/hicolor/ the desktop entry and its icon
#   share/doc/murmurscribe/                   the program's licence
# The QML comes from the program's resources and Qt's own modules from the
# system, so no QML is installed. `make uninstall` removes what
# install_manifest.txt lists (cmake/MurmurscribeUninstall.cmake).
include_guard(GLOBAL)

set(MURMUR_INSTALL_PROGRAM_DIR libexec/murmurscribe)
set(MURMUR_INSTALL_LIBRARY_DIR lib/murmurscribe)
set(MURMUR_APP_BINARY_DIR ${PROJECT_BINARY_DIR}/src/app)

# The serial OpenBLAS is found through the RPATH, as in the build, or the
# system's default (the pthreads build) would be loaded in its place: by the
# model checker, which links PocketSphinx, and by the program where it links
# it too (on x86-64 it opens the serial build by its path at the first call).
foreach(target IN ITEMS murmurscribe murmurscribe-speech-model-check)
    set_property(TARGET ${target} APPEND PROPERTY INSTALL_RPATH "${MURMUR_SERIAL_OPENBLAS_DIR}")
endforeach()
set(_murmur_programs murmurscribe murmurscribe-cli murmurscribe-atspi murmurscribe-speech-model-check)
foreach(target IN ITEMS murmurscribe-parakeet-model-check murmurscribe-speech-runner)
    if(TARGET ${target})
        list(APPEND _murmur_programs ${target})
    endif()
endforeach()
install(TARGETS ${_murmur_programs} RUNTIME DESTINATION ${MURMUR_INSTALL_PROGRAM_DIR})
# It needs no library of ours, so a copy under its users' name serves.
install(PROGRAMS $<TARGET_FILE:murmurscribe-cli> DESTINATION bin RENAME murmurscribe)

# The runner finds the library beside itself in the build and in the
# library folder once installed; the C library finds ONNX Runtime beside
# itself by its own RPATH of $ORIGIN.
if(TARGET OnnxSpeech::c_api)
    set_property(TARGET murmurscribe-speech-runner APPEND PROPERTY INSTALL_RPATH
        "$ORIGIN/../../${MURMUR_INSTALL_LIBRARY_DIR}")
    install(FILES $<TARGET_PROPERTY:OnnxSpeech::c_api,IMPORTED_LOCATION>
                  $<TARGET_PROPERTY:OnnxSpeech::onnxruntime,IMPORTED_LOCATION>
        DESTINATION ${MURMUR_INSTALL_LIBRARY_DIR})
endif()

install(DIRECTORY ${MURMUR_APP_BINARY_DIR}/data/sounds/ DESTINATION share/murmurscribe/sounds
    FILES_MATCHING PATTERN "*.wav")
install(FILES ${MURMUR_APP_BINARY_DIR}/BuildProvenance.json DESTINATION share/murmurscribe)

# The icon, drawn at build time into the build's folder.
set(_murmur_icons ${MURMUR_APP_BINARY_DIR}/icons/hicolor)
add_custom_command(OUTPUT ${MURMUR_APP_BINARY_DIR}/icons/icons.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_murmur_icons}
    COMMAND murmur_app_icons ${_murmur_icons}
    COMMAND ${CMAKE_COMMAND} -E touch ${MURMUR_APP_BINARY_DIR}/icons/icons.stamp
    DEPENDS murmur_app_icons
    COMMENT "Drawing the program's icon")
add_custom_target(app_icons ALL DEPENDS ${MURMUR_APP_BINARY_DIR}/icons/icons.stamp)
add_dependencies(murmurscribe app_icons murmur_desktop_entry)
install(DIRECTORY ${_murmur_icons}/ DESTINATION share/icons/hicolor)

# The desktop entry names the executable under the prefix the install is
# given, known only when it runs; written by the program's own code and
# listed in the manifest as every copied file is.
install(CODE "
    get_filename_component(_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    execute_process(
        COMMAND \"$<TARGET_FILE:murmur_desktop_entry>\" \"\${_prefix}/${MURMUR_INSTALL_PROGRAM_DIR}/murmurscribe\"
            \"\$ENV{DESTDIR}\${_prefix}/share/applications\"
        OUTPUT_VARIABLE _entry OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR \"cannot write the desktop entry under \${_prefix}/share/applications\")
    endif()
    message(STATUS \"Installing: \${_entry}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_entry}\")
")

add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
        -P ${CMAKE_CURRENT_LIST_DIR}/MurmurscribeUninstall.cmake
    COMMENT "Removing what the install put"
    VERBATIM)
