# The records of the history methods, with the route and speaker-turn records
# other methods reuse.
target_sources(api_protocol PRIVATE ${CMAKE_CURRENT_LIST_DIR}/protocol/HistoryRecords.cpp)
