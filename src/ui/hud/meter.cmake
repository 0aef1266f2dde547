# The level meter's engine and the model the level state keeps it in.
target_sources(ui PRIVATE
    hud/VoiceTypingMeterEngine.h hud/VoiceTypingMeterEngine.cpp
    hud/VoiceTypingMeterModel.h hud/VoiceTypingMeterModel.cpp)
