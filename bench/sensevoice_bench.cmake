# The SenseVoice engine's anonymous memory over an hour of mapped audio on
# the scripted runtime.
add_executable(sensevoice_bench ${CMAKE_CURRENT_LIST_DIR}/SenseVoiceBench.cpp)
target_include_directories(sensevoice_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(sensevoice_bench PRIVATE murmur_defs sensevoice_engine)

# The SenseVoice engine through the speech runner on a model of the real
# SenseVoice Small's size (random weights, written when the benchmark starts)
# over five minutes of audio, alternated with the library decoding the same
# chunks in a process of its own: the runner's cost over the library's, its
# start, the model's load and the runner's peak memory.
if(MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY AND TARGET onnx_speech_test_models)
    add_executable(sensevoice_in_process_decode ${CMAKE_CURRENT_LIST_DIR}/SenseVoiceInProcessDecode.cpp)
    target_link_libraries(sensevoice_in_process_decode PRIVATE murmur_defs onnx_speech OnnxSpeech::c_api)

    add_executable(sensevoice_runner_bench ${CMAKE_CURRENT_LIST_DIR}/SenseVoiceRunnerBench.cpp
                                           ${PROJECT_SOURCE_DIR}/tests/support/RunTask.cpp)
    target_include_directories(sensevoice_runner_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(sensevoice_runner_bench PRIVATE murmur_defs sensevoice_engine runtimes onnx_speech_client
                                                          models recognition platform)
    get_target_property(_sensevoice_generator onnx_speech_test_models MURMUR_MODELS_GENERATOR)
    get_target_property(_sensevoice_python onnx_speech_test_models MURMUR_MODELS_PYTHON)
    target_compile_definitions(sensevoice_runner_bench PRIVATE
        MURMUR_SPEECH_RUNNER="$<TARGET_FILE:murmurscribe-speech-runner>"
        MURMUR_IN_PROCESS_DECODE="$<TARGET_FILE:sensevoice_in_process_decode>"
        MURMUR_ONNX_MODEL_GENERATOR="${_sensevoice_generator}"
        MURMUR_ONNX_MODEL_PYTHON="${_sensevoice_python}")
    add_dependencies(sensevoice_runner_bench murmurscribe-speech-runner sensevoice_in_process_decode)
endif()
