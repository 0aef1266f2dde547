# The records of the model, language and transcription methods.
target_sources(api_protocol PRIVATE ${CMAKE_CURRENT_LIST_DIR}/protocol/ModelRecords.cpp)
