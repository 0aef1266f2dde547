# The floating recorder's content: the states' texts and symbols, the
# elapsed time and progress, and the live text's measures.
target_sources(ui PRIVATE
    hud/FloatingRecorderTexts.h hud/FloatingRecorderTexts.cpp
    hud/LiveTextLayout.h hud/LiveTextLayout.cpp)
