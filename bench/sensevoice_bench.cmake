# The SenseVoice engine's anonymous memory over an hour of mapped audio on
# the scripted runtime.
add_executable(sensevoice_bench ${CMAKE_CURRENT_LIST_DIR}/SenseVoiceBench.cpp)
target_include_directories(sensevoice_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(sensevoice_bench PRIVATE murmur_defs sensevoice_engine)
