# The system speech engine's file run over PocketSphinx beside the library's
# own pocketsphinx_continuous, on espeak-ng speech made when it runs.
add_executable(applespeech_bench ${CMAKE_CURRENT_LIST_DIR}/AppleSpeechFileBench.cpp)
target_include_directories(applespeech_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(applespeech_bench PRIVATE murmur_defs applespeech_engine platform_speech_analyser platform)
add_dependencies(applespeech_bench murmurscribe-speech-model-check)
target_compile_definitions(applespeech_bench PRIVATE
    MURMUR_SPEECH_MODEL_CHECKER="$<TARGET_FILE:murmurscribe-speech-model-check>")
