# The conversation of the chat beside a note: the system prompt, the cut of
# the earlier turns to the budget, the streamed reply stored in the note, and
# the panel's state and texts.
target_sources(ui PRIVATE
    aichat/AIChatHistory.h aichat/AIChatHistory.cpp
    aichat/AIChatTexts.h
    aichat/TranscriptAIChatViewModel.h aichat/TranscriptAIChatViewModel.cpp)
