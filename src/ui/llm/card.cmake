# The language model card.
target_sources(ui PRIVATE
    llm/LLMModelTexts.h llm/LLMModelTexts.cpp
    llm/LLMModelCardViewModel.h llm/LLMModelCardViewModel.cpp)
