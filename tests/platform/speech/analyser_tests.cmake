# Tests of the PocketSphinx analyser on speech made at test time, with the
# model checker process it runs.
murmur_add_test(platform_speech_analyser_tests
    SOURCES
        PocketSphinxSpeechAnalyzersTest.cpp
    LINKS
        platform_speech_analyser
        platform)
# The library itself, driven the way its own program drives it, is what the
# analyser's file runs are compared with.
target_link_libraries(platform_speech_analyser_tests PRIVATE murmur_pocketsphinx)
add_dependencies(platform_speech_analyser_tests murmurscribe-speech-model-check)
target_compile_definitions(platform_speech_analyser_tests PRIVATE
    MURMUR_SPEECH_MODEL_CHECKER="$<TARGET_FILE:murmurscribe-speech-model-check>")
