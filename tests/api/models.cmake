# The records of the model, language and transcription methods.
target_sources(api_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ModelRecordsTest.cpp)
