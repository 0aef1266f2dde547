target_sources(api_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LocalAPIHandlersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StatusRecordsTest.cpp)
