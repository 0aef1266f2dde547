# The Parakeet runtime over the library itself, on generated real-shape
# models; only where the build has the library.
if(MURMURSCRIBE_HAVE_PARAKEET_LIBRARY AND TARGET parakeet_model_gen)
    add_executable(parakeet_run_bench ${CMAKE_CURRENT_LIST_DIR}/ParakeetRunBench.cpp)
    target_include_directories(parakeet_run_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # The tests' model and audio helpers report through GoogleTest.
    target_link_libraries(parakeet_run_bench PRIVATE
        murmur_defs runtimes parakeet_chunks parakeet_engine parakeet_model_gen Qt6::Core GTest::gtest)
endif()
