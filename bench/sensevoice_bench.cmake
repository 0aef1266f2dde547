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
    murmur_onnx_runner_bench(sensevoice_runner_bench sensevoice_in_process_decode MURMUR_IN_PROCESS_DECODE
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/SenseVoiceRunnerBench.cpp ${PROJECT_SOURCE_DIR}/tests/support/RunTask.cpp
        REFERENCE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SenseVoiceInProcessDecode.cpp
        LIBRARIES sensevoice_engine runtimes onnx_speech_client models recognition platform)
endif()
