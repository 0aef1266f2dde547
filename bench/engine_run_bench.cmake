# A three-hour note through each engine's run of the state on its disk-backed
# route, over the scripted runtimes: anonymous memory per engine, and the GUI
# time of the SenseVoice chunk updates against one full formatting.
add_executable(engine_run_memory_bench ${CMAKE_CURRENT_LIST_DIR}/EngineRunMemoryBench.cpp)
target_include_directories(engine_run_memory_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The state tests' harness reports through GoogleTest.
target_link_libraries(engine_run_memory_bench PRIVATE murmur_defs state_test_support state platform models sensevoice_engine qwen3_engine
                      GTest::gtest)
