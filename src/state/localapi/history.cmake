# What the local API reports of a note, and the history methods over the
# state's notes. Speaker turns are laid out as the exports lay them out.
target_sources(state PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HistoryReporting.cpp)
target_link_libraries(state PUBLIC export)
