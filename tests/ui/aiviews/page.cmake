# The language model page over the real model manager, whose catalogue a
# TLS loopback server serves, its view, and the main window's destination.
target_sources(aiviews_tests PRIVATE
    LLMModelsPageRig.h
    LLMModelsViewModelTest.cpp
    LLMModelsViewTest.cpp)
target_link_libraries(aiviews_tests PRIVATE llm_models test_http_server Qt6::Network)
# The file served is a real GGUF where the generator is built.
if(TARGET llm_model_gen)
    target_link_libraries(aiviews_tests PRIVATE llm_model_gen)
    target_compile_definitions(aiviews_tests PRIVATE MURMUR_HAVE_LLM_MODEL_GEN=1)
endif()
# Every named key of the page's, the cards' and the chat's texts has its
# English text; each group lists its texts headers in the test.
target_sources(aiviews_tests PRIVATE AIViewsTextsTest.cpp)
target_compile_definitions(aiviews_tests PRIVATE MURMUR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
