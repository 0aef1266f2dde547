# A reply streamed into an open chat panel, to the frame; only where the
# build has the llama library.
if(MURMURSCRIBE_HAVE_LLAMA_LIBRARY AND TARGET llm_model_gen)
    add_executable(ai_chat_panel_bench ${CMAKE_CURRENT_LIST_DIR}/AIChatPanelBench.cpp)
    target_include_directories(ai_chat_panel_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(ai_chat_panel_bench PRIVATE murmur_defs ui ui_design ui_qml uiplugin ui_designplugin
                                                      ui_qmlplugin state platform llm llm_model_gen library_storage
                                                      GTest::gtest Qt6::Quick)
endif()
