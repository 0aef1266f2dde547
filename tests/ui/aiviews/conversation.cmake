# The chat's conversation over the real language model service: the cut of
# the history, replies, failures, stops and refusals on the bridge's seam,
# and over generated models the token limit, the end token and the save.
if(MURMURSCRIBE_HAVE_LLAMA_LIBRARY)
    target_sources(aiviews_tests PRIVATE AIChatRig.h AIChatConversationTest.cpp)
    target_link_libraries(aiviews_tests PRIVATE llm_model_gen library_storage)
endif()
