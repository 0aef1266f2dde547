# The ONNX speech library: the toolkit's prebuilt C library and ONNX Runtime,
# from the folder scripts/fetch-onnx-speech-library.sh unpacks into the
# user's cache. Without that folder the build goes on as before and the
# program holds the unavailable runtimes.
#
# Sets MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY, MURMURSCRIBE_ONNX_SPEECH_VERSION
# (the pinned version, which the library must report at load) and, when the
# library is there, the imported targets OnnxSpeech::c_api
# (libsherpa-onnx-c-api.so) and OnnxSpeech::onnxruntime (libonnxruntime.so).
# Both name the build's copies beside the program's executables, which the
# build makes before anything links them; a program that links them finds
# them there by an RPATH of $ORIGIN (murmur_onnx_speech_rpath).

# SenseVoice and Qwen3-ASR are handed the speech runner where the build has
# the library; off, the runner is built and tested and the engines stay
# unavailable.
option(MURMURSCRIBE_ONNX_SPEECH_ENGINES "Hand SenseVoice and Qwen3-ASR the ONNX speech runner" ON)

include(${CMAKE_CURRENT_LIST_DIR}/NpmPackagePins.cmake)
murmur_read_npm_pins(${CMAKE_CURRENT_LIST_DIR}/OnnxSpeechLibrary.txt _onnx_speech)
murmur_npm_package_cache(_onnx_speech_cache)
set(MURMURSCRIBE_ONNX_SPEECH_LIBRARY_DIR "${_onnx_speech_cache}/${_onnx_speech_package}-${_onnx_speech_version}/lib"
    CACHE PATH "The folder of libsherpa-onnx-c-api.so and libonnxruntime.so")
set(MURMURSCRIBE_ONNX_SPEECH_VERSION "${_onnx_speech_version}")

# An executable that links the library finds it beside itself in the build
# (and in the installed library folder, which MurmurscribeInstall.cmake adds).
# A no-op where nothing links it.
function(murmur_onnx_speech_rpath target)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
endfunction()

set(MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY OFF)
set(_onnx_speech_files libsherpa-onnx-c-api.so libonnxruntime.so)
foreach(_file IN LISTS _onnx_speech_files)
    if(NOT EXISTS "${MURMURSCRIBE_ONNX_SPEECH_LIBRARY_DIR}/${_file}")
        message(STATUS "ONNX speech library: no ${_file} in ${MURMURSCRIBE_ONNX_SPEECH_LIBRARY_DIR} "
                       "(run scripts/setup.sh); building with the unavailable runtimes")
        return()
    endif()
endforeach()

# Beside murmurscribe and murmurscribe-cli, where the helper program that
# loads them lands too.
set(_onnx_speech_beside "${PROJECT_BINARY_DIR}/src/app")
set(_onnx_speech_copies "")
foreach(_file IN LISTS _onnx_speech_files)
    add_custom_command(OUTPUT ${_onnx_speech_beside}/${_file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_onnx_speech_beside}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MURMURSCRIBE_ONNX_SPEECH_LIBRARY_DIR}/${_file}
                ${_onnx_speech_beside}/${_file}
        DEPENDS ${MURMURSCRIBE_ONNX_SPEECH_LIBRARY_DIR}/${_file}
        COMMENT "Copying ${_file} beside the program")
    list(APPEND _onnx_speech_copies ${_onnx_speech_beside}/${_file})
endforeach()
add_custom_target(onnx_speech_library_files ALL DEPENDS ${_onnx_speech_copies})

# The SONAMEs are the bare file names, so what links them asks for them by
# name and finds them through its RPATH.
add_library(OnnxSpeech::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(OnnxSpeech::onnxruntime PROPERTIES
    IMPORTED_LOCATION ${_onnx_speech_beside}/libonnxruntime.so
    IMPORTED_SONAME libonnxruntime.so)
add_library(OnnxSpeech::c_api SHARED IMPORTED GLOBAL)
set_target_properties(OnnxSpeech::c_api PROPERTIES
    IMPORTED_LOCATION ${_onnx_speech_beside}/libsherpa-onnx-c-api.so
    IMPORTED_SONAME libsherpa-onnx-c-api.so
    INTERFACE_LINK_LIBRARIES OnnxSpeech::onnxruntime)
# Followed by everything that links them, in their place.
add_dependencies(OnnxSpeech::c_api onnx_speech_library_files)
add_dependencies(OnnxSpeech::onnxruntime onnx_speech_library_files)

# Installed with the program's other files (cmake/MurmurscribeInstall.cmake).

set(MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY ON)
message(STATUS "ONNX speech library: ${_onnx_speech_package} ${_onnx_speech_version}")
