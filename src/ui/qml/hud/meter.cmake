# The level meter's bars, drawn by the view's FrameAnimation.
target_sources(ui_qml PRIVATE hud/VoiceTypingMeterBars.h hud/VoiceTypingMeterBars.cpp)
target_include_directories(ui_qml PRIVATE hud)
