# The language model page and the factory the main window makes it with.
target_sources(ui PRIVATE
    llm/LLMModelsViewModel.h llm/LLMModelsViewModel.cpp
    llm/LLMModelsPageFactory.h llm/LLMModelsPageFactory.cpp)
