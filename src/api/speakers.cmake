# The records of speaker identification ("speakers.run").
target_sources(api_protocol PRIVATE ${CMAKE_CURRENT_LIST_DIR}/protocol/SpeakerRecords.cpp)
