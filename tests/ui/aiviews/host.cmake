# The chat's place on a note's page: the width rule and drags, the entry,
# its popover without a model and a fresh panel per opening.
target_sources(aiviews_tests PRIVATE
    AIChatPanelHostTest.cpp)
