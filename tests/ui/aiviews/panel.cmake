# The chat panel on the offscreen platform: its rows under the model tester,
# the reply from placeholder to stored turn, copies, the copied mark, hover,
# the list following a streaming reply, and the keyboard.
if(MURMURSCRIBE_HAVE_LLAMA_LIBRARY)
    target_sources(aiviews_tests PRIVATE AIChatPanelTest.cpp)
endif()
