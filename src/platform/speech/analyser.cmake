# The system speech analyser over the PocketSphinx decoder library, and the
# small checker process that loads a model before the program does.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
# Debian's pkg-config file names an include folder that the packages do not
# install, which CMake refuses on an imported target; only those present.
if(NOT TARGET murmur_pocketsphinx)
    set(MURMUR_POCKETSPHINX_INCLUDES)
    foreach(dir IN LISTS POCKETSPHINX_INCLUDE_DIRS)
        if(EXISTS ${dir})
            list(APPEND MURMUR_POCKETSPHINX_INCLUDES ${dir})
        endif()
    endforeach()
    add_library(murmur_pocketsphinx_headers INTERFACE)
    target_include_directories(murmur_pocketsphinx_headers SYSTEM INTERFACE ${MURMUR_POCKETSPHINX_INCLUDES})
    add_library(murmur_pocketsphinx INTERFACE)
    # Its base library needs BLAS and LAPACK: the serial build's, which
    # starts no thread when it loads.
    include(${PROJECT_SOURCE_DIR}/cmake/SerialOpenBLAS.cmake)
    target_link_libraries(murmur_pocketsphinx INTERFACE murmur_pocketsphinx_headers ${POCKETSPHINX_LINK_LIBRARIES}
                                                        murmur_serial_blas)
endif()

# The analyser interface, its input stream and error, without the decoder
# library: what the engine and the fakes need.
murmur_add_library(platform_speech_analysis
    SOURCES
        AnalyzerInputStream.cpp
        SpeechAnalyzerError.cpp
    LINKS
        core
        QCoro6::Core
        Qt6::Core)

murmur_add_library(platform_speech_analyser
    SOURCES
        PocketSphinxDecoding.cpp
        PocketSphinxSpeechAnalyzers.cpp
    LINKS
        core
        platform
        platform_speech_analysis
        QCoro6::Core
        Qt6::Core)
# On x86-64 the decoder's libraries are loaded at the first call into them
# (PocketSphinxLibraries.cpp), so the program is not linked with them.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_sources(platform_speech_analyser PRIVATE PocketSphinxLibraries.cpp)
    target_compile_definitions(platform_speech_analyser PRIVATE
        MURMUR_SERIAL_OPENBLAS_DIR="${MURMUR_SERIAL_OPENBLAS_DIR}")
    target_link_libraries(platform_speech_analyser PRIVATE murmur_pocketsphinx_headers)
else()
    target_link_libraries(platform_speech_analyser PRIVATE murmur_pocketsphinx)
endif()
target_compile_definitions(platform_speech_analyser PRIVATE
    MURMUR_POCKETSPHINX_MODEL_ROOT="${MURMUR_POCKETSPHINX_MODELDIR}")

# Beside the program's executable, where the analysers look for it.
add_executable(murmurscribe-speech-model-check PocketSphinxModelCheckMain.cpp)
target_link_libraries(murmurscribe-speech-model-check PRIVATE murmur_warnings murmur_pocketsphinx)
set_target_properties(murmurscribe-speech-model-check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/app)
