# The Virevid engine's transcript texts over an hour of segments, against one
# pass that trims and joins the same segments.
add_executable(virevid_texts_bench ${CMAKE_CURRENT_LIST_DIR}/VirevidTextsBench.cpp)
target_link_libraries(virevid_texts_bench PRIVATE murmur_defs virevid_engine)

# The engine's run over the library itself, against the plain library call;
# only where the build has the library.
if(MURMURSCRIBE_HAVE_VIREVID_LIBRARY AND TARGET virevid_model_gen)
    add_executable(virevid_run_bench ${CMAKE_CURRENT_LIST_DIR}/VirevidRunBench.cpp)
    target_include_directories(virevid_run_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(virevid_run_bench PRIVATE murmur_defs virevid_engine virevid_model_gen Qt6::Core)
endif()
