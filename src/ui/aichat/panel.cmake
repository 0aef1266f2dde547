# The chat panel's rows and the factory that makes a panel for a note's page.
target_sources(ui PRIVATE
    aichat/AIChatTurnsModel.h aichat/AIChatTurnsModel.cpp
    aichat/AIChatFactory.h aichat/AIChatFactory.cpp)
