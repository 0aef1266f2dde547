# The note card's own state and rules: its snapshot, status, playback and
# activation.
target_sources(ui PRIVATE
    notecard/NoteCardFactory.h notecard/NoteCardFactory.cpp
    notecard/NoteCardStatusTexts.h
    notecard/NoteCardViewModel.h notecard/NoteCardViewModel.cpp)
