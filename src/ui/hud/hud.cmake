# The floating recorder panel: its level model and meter, its content's
# texts and view models, and the window controller. Each part lists its own
# sources.
target_sources(ui PRIVATE
    hud/FloatingAudioLevelState.h hud/FloatingAudioLevelState.cpp
    hud/FloatingRecorderViewModel.h hud/FloatingRecorderViewModel.cpp
    hud/FloatingRecorderFrames.h hud/FloatingRecorderFrames.cpp
    hud/FloatingRecorderWindowController.h hud/FloatingRecorderWindowController.cpp)
include(hud/meter.cmake)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE hud)
include(hud/content.cmake)
