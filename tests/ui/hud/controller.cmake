# The window controller and its frames, over a real window on the offscreen
# platform and fake time.
target_sources(hud_tests PRIVATE
    FloatingRecorderWindowControllerTest.cpp)
