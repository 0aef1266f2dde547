# Recording control on a fake app, a virtual clock and its timers.
target_sources(api_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RecordingControlTest.cpp)
