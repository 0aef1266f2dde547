# Tokens per second through the llama bridge against a plain greedy loop over
# the library; only where the build has the library.
if(MURMURSCRIBE_HAVE_LLAMA_LIBRARY AND TARGET llm_model_gen)
    add_executable(llama_bridge_bench ${CMAKE_CURRENT_LIST_DIR}/LlamaBridgeBench.cpp)
    target_link_libraries(llama_bridge_bench PRIVATE murmur_defs llama_bridge llm_model_gen Qt6::Core)
endif()
