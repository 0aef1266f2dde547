# The Parakeet runtime over the library itself, on generated real-shape
# models; only where the build has the library.
if(MURMURSCRIBE_HAVE_PARAKEET_LIBRARY AND TARGET parakeet_model_gen)
    add_executable(parakeet_run_bench ${CMAKE_CURRENT_LIST_DIR}/ParakeetRunBench.cpp)
    target_include_directories(parakeet_run_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # The tests' model and audio helpers report through GoogleTest.
    target_link_libraries(parakeet_run_bench PRIVATE
        murmur_defs runtimes parakeet_chunks parakeet_engine parakeet_model_gen Qt6::Core GTest::gtest)

    # The library's own command-line program, the yardstick of the one-window
    # row: the tree builds it only among its examples, which we leave off, so
    # the target is ours, over the same `parakeet` library and flags. Its own
    # code only reads the audio file and prints; the kernels are the library's.
    set(_parakeet_cli_examples ${MURMURSCRIBE_VIREVID_SOURCE}/examples)
    if(EXISTS ${_parakeet_cli_examples}/parakeet-cli/parakeet-cli.cpp)
        add_executable(parakeet-cli EXCLUDE_FROM_ALL
            ${_parakeet_cli_examples}/parakeet-cli/parakeet-cli.cpp
            ${_parakeet_cli_examples}/common-whisper.cpp
            ${_parakeet_cli_examples}/common.cpp)
        target_include_directories(parakeet-cli SYSTEM PRIVATE ${_parakeet_cli_examples})
        target_link_libraries(parakeet-cli PRIVATE parakeet whisper)
        set_target_properties(parakeet-cli PROPERTIES
            CXX_STANDARD 17 CXX_EXTENSIONS OFF AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
        target_compile_options(parakeet-cli PRIVATE -w)
        add_dependencies(parakeet_run_bench parakeet-cli)
        target_compile_definitions(parakeet_run_bench PRIVATE PARAKEET_CLI_EXECUTABLE="$<TARGET_FILE:parakeet-cli>")
    endif()
endif()
