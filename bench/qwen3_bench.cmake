# The Qwen3-ASR engine's window list and anonymous memory over an hour of
# mapped audio on the scripted runtime.
add_executable(qwen3_bench ${CMAKE_CURRENT_LIST_DIR}/Qwen3Bench.cpp)
target_include_directories(qwen3_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qwen3_bench PRIVATE murmur_defs qwen3_engine)
