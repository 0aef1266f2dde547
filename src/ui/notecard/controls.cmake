# The note card's small controls: their rules and texts, and the thumbnail
# loader of video notes.
target_sources(ui PRIVATE
    notecard/NoteCardControlTexts.h
    notecard/NoteCardControls.h notecard/NoteCardControls.cpp
    notecard/NoteCardControlsHighlight.h notecard/NoteCardControlsHighlight.cpp
    notecard/VideoThumbnailLoader.h notecard/VideoThumbnailLoader.cpp)
