# Speaker diarization through the speech runner on models of the real
# segmentation and embedding models' shapes and sizes (random weights,
# written when the benchmark starts) over three minutes of synthetic audio,
# alternated with the library diarizing the same recording in a process of
# its own: the runner's cost and peak memory over the library's, and the GUI
# thread's longest stall meanwhile.
if(MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY AND TARGET onnx_speech_test_models)
    murmur_onnx_runner_bench(speaker_diarization_runner_bench speaker_diarization_in_process
                             MURMUR_IN_PROCESS_DIARIZATION
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpeakerDiarizationRunnerBench.cpp
        REFERENCE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpeakerDiarizationInProcess.cpp
        LIBRARIES onnx_speech_client diarization audio Qt6::Gui)
endif()
