# The language model card: its view model over counting actions, and its view.
target_sources(aiviews_tests PRIVATE
    LLMModelCardRig.h
    LLMModelCardViewModelTest.cpp
    LLMModelCardViewTest.cpp)
