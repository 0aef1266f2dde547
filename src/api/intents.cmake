# The desktop actions: start and stop recordings and meetings through the
# shared recording control, and hand out the newest transcript.
target_sources(api PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/intents/RecordingIntentError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intents/RecordingIntents.cpp)
