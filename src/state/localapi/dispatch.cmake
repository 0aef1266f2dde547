# The status method over the state, and the host the dispatcher reaches the
# state and the routes through.
target_sources(state PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/StatusRoute.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateLocalApiHost.cpp)
