# The server and its connections, over real sockets in a temporary folder.
target_sources(api_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LocalApiConnectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalAPIServerTest.cpp)
