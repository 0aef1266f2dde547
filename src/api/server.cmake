# The server: its thread, the ownership lock, discovery, the listener and the
# connections with their framing.
target_sources(api PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/server/LocalAPIServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server/LocalApiConnection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server/LocalApiServerControl.cpp)
