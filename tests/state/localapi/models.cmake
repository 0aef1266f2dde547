# The model, language and transcription methods over a state after start-up;
# "transcribe" through the import and the system speech backend, which runs
# its model checker.
list(APPEND LOCALAPI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LocalApiModelRoutesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalApiTranscribeTest.cpp)
list(APPEND LOCALAPI_TEST_LINKS models platform_speech_analyser library_storage
     $<TARGET_NAME_IF_EXISTS:virevid_model_gen>)
# The program is made after the part files are read.
cmake_language(DEFER CALL add_dependencies localapi_tests murmurscribe-speech-model-check)
cmake_language(DEFER CALL target_compile_definitions localapi_tests PRIVATE
    "MURMUR_SPEECH_MODEL_CHECKER=\"$<TARGET_FILE:murmurscribe-speech-model-check>\"")
