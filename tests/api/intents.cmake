target_sources(api_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RecordingIntentsTest.cpp)
