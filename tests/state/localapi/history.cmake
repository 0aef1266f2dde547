# The history methods over a state after start-up with seeded notes.
list(APPEND LOCALAPI_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/HistoryRoutesTest.cpp)
