# The dispatcher: a request to its route and the route's result to its reply.
target_sources(api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LocalAPIHandlers.cpp)
# The records of status and of the record and meeting methods, which the
# command-line helper reads too.
target_sources(api_protocol PRIVATE ${CMAKE_CURRENT_LIST_DIR}/protocol/StatusRecords.cpp)
