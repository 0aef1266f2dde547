# The chat's place on a note's page: the width rule and drags, the entry,
# its popover without a model and a fresh panel per opening.
target_sources(aiviews_tests PRIVATE
    AIChatPanelHostTest.cpp)
# The panel's place over the real chat, which needs the llama library.
if(MURMURSCRIBE_HAVE_LLAMA_LIBRARY)
    target_sources(aiviews_tests PRIVATE AIChatPanelSlotViewTest.cpp)
endif()
