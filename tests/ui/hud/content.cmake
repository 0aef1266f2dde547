# The floating recorder's content: the states' texts and symbols, the
# elapsed time, the progress fill, the live text's separators, lines and
# fade, and the view of every state offscreen.
target_sources(hud_tests PRIVATE
    FloatingRecorderTextsTest.cpp
    LiveTextLayoutTest.cpp
    FloatingRecorderViewTest.cpp)
