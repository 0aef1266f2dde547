# The sheen text's style: its presets and the rules of its band, colours and size.
target_sources(ui PRIVATE
    notecard/TranscribingSheenStyle.h notecard/TranscribingSheenStyle.cpp)
