# The history records: golden JSON, refusals and defaults.
target_sources(api_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HistoryRecordsTest.cpp)
