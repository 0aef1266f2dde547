# Speaker diarization through the speech runner on models of the real
# segmentation and embedding models' shapes and sizes (random weights,
# written when the benchmark starts) over an hour of synthetic audio,
# alternated with the library diarizing the same recording in a process of
# its own: the runner's cost and peak memory over the library's, and the GUI
# thread's longest stall meanwhile.
if(MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY AND TARGET onnx_speech_test_models)
    add_executable(speaker_diarization_in_process ${CMAKE_CURRENT_LIST_DIR}/SpeakerDiarizationInProcess.cpp)
    target_link_libraries(speaker_diarization_in_process PRIVATE murmur_defs onnx_speech OnnxSpeech::c_api)

    add_executable(speaker_diarization_runner_bench ${CMAKE_CURRENT_LIST_DIR}/SpeakerDiarizationRunnerBench.cpp)
    target_link_libraries(speaker_diarization_runner_bench PRIVATE murmur_defs onnx_speech_client diarization audio
                                                                   Qt6::Gui)
    get_target_property(_speaker_generator onnx_speech_test_models MURMUR_MODELS_GENERATOR)
    get_target_property(_speaker_python onnx_speech_test_models MURMUR_MODELS_PYTHON)
    target_compile_definitions(speaker_diarization_runner_bench PRIVATE
        MURMUR_SPEECH_RUNNER="$<TARGET_FILE:murmurscribe-speech-runner>"
        MURMUR_IN_PROCESS_DIARIZATION="$<TARGET_FILE:speaker_diarization_in_process>"
        MURMUR_ONNX_MODEL_GENERATOR="${_speaker_generator}"
        MURMUR_ONNX_MODEL_PYTHON="${_speaker_python}")
    add_dependencies(speaker_diarization_runner_bench murmurscribe-speech-runner speaker_diarization_in_process)
endif()
