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
# On x86-64 the decoder's libraries are bound at the first call into them
# (a decoder's load, after the first frame), not at exec time, where they
# cost every launch about 13 ms: OpenBLAS alone is a large library bound at
# load. The serial OpenBLAS first, by its path: PocketSphinx's base library's
# libblas.so.3 and liblapack.so.3 are then the ones already loaded under
# those names; looked up by name, they would be the pthreads build the
# alternatives system picks, which starts a thread per core when it loads.
murmur_soname_of(_sphinxbase "${pkgcfg_lib_POCKETSPHINX_sphinxbase}")
murmur_soname_of(_pocketsphinx "${pkgcfg_lib_POCKETSPHINX_pocketsphinx}")
murmur_first_call_libraries(platform_speech_analyser pocketsphinx LABEL PocketSphinx INSTEAD_OF murmur_pocketsphinx
    LIBRARIES
        ${MURMUR_SERIAL_OPENBLAS_DIR}/libopenblas.so.0
        ${MURMUR_SERIAL_OPENBLAS_DIR}/libblas.so.3
        ${MURMUR_SERIAL_OPENBLAS_DIR}/liblapack.so.3
        ${_sphinxbase}
        ${_pocketsphinx}
    FUNCTIONS
        cmd_ln_free_r cmd_ln_init cmd_ln_int_r err_set_callback err_set_logfp ps_args ps_end_utt ps_free
        ps_get_config ps_get_feat ps_get_hyp ps_get_in_speech ps_init ps_process_raw ps_seg_frames ps_seg_iter
        ps_seg_next ps_seg_word ps_start_stream ps_start_utt)
target_compile_definitions(platform_speech_analyser PRIVATE
    MURMUR_POCKETSPHINX_MODEL_ROOT="${MURMUR_POCKETSPHINX_MODELDIR}")

# Beside the program's executable, where the analysers look for it.
add_executable(murmurscribe-speech-model-check PocketSphinxModelCheckMain.cpp)
target_link_libraries(murmurscribe-speech-model-check PRIVATE murmur_warnings murmur_pocketsphinx)
set_target_properties(murmurscribe-speech-model-check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/app)
