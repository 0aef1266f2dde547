# The Virevid engine's transcript texts over an hour of segments, against one
# pass that trims and joins the same segments.
add_executable(virevid_texts_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/VirevidTextsBench.cpp)
target_link_libraries(virevid_texts_bench PRIVATE murmur_defs virevid_engine)
