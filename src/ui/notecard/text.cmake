# The note card's text rules: the card's text memo
# and the timed lines mapped onto the displayed text.
target_sources(ui PRIVATE
    notecard/MessageBubbleTextCache.h notecard/MessageBubbleTextCache.cpp
    notecard/NoteCardTimestamps.h notecard/NoteCardTimestamps.cpp)
