# The page's own player: playing, the playback record and the floating
# player's showing.
target_sources(ui PRIVATE detail/DetailPagePlayback.h detail/DetailPagePlayback.cpp)
