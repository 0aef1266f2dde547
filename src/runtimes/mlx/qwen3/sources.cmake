# The Qwen3-ASR model library's interface and the stand-in the shipped
# program holds.
target_sources(runtimes PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UnavailableQwen3AsrRuntime.cpp)
