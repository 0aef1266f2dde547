# The level meter: its engine and model stepped by hand, and its view
# offscreen on the fake clock.
target_sources(hud_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/VoiceTypingMeterEngineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VoiceTypingMeterViewTest.cpp)
