# The dispatcher: a request to its route and the route's result to its reply.
target_sources(api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LocalAPIHandlers.cpp)
