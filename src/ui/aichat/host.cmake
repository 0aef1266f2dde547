# The chat's place on a note's page: its toolbar entry, the popover without a
# language model, the panel beside the transcript and its width.
target_sources(ui PRIVATE
    aichat/AIChatHostTexts.h
    aichat/AIChatPanelHost.h aichat/AIChatPanelHost.cpp)
