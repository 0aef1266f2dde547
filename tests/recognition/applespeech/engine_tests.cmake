# Tests of the system speech transcriber engine: its state machine and
# result rules over fake analysers, and whole runs over PocketSphinx on
# speech made at test time.
murmur_add_test(applespeech_engine_tests
    SOURCES
        AppleSpeechLiveSampleSinkTest.cpp
        AppleSpeechMeetingTranscriptionTest.cpp
        AppleSpeechPocketSphinxTest.cpp
        AppleSpeechResultAssemblyTest.cpp
        AppleSpeechTranscriberEngineTest.cpp
    LINKS
        applespeech_engine
        platform_speech_analyser)
add_dependencies(applespeech_engine_tests murmurscribe-speech-model-check)
target_compile_definitions(applespeech_engine_tests PRIVATE
    MURMUR_SPEECH_MODEL_CHECKER="$<TARGET_FILE:murmurscribe-speech-model-check>")
