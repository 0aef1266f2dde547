# The note card's own state and rules: its snapshot, status, playback,
# activation and actions.
target_sources(ui PRIVATE
    notecard/CardAccessibilitySource.h
    notecard/NoteCardActions.cpp
    notecard/NoteCardPlayback.cpp
    notecard/NoteCardPresentation.cpp
    notecard/NoteCardActionTexts.h
    notecard/NoteCardAlert.h
    notecard/NoteCardCommand.h
    notecard/NoteCardFactory.h notecard/NoteCardFactory.cpp
    notecard/NoteCardStatusTexts.h
    notecard/NoteCardTranslationTargets.h notecard/NoteCardTranslationTargets.cpp
    notecard/NoteCardViewModel.h notecard/NoteCardViewModel.cpp)
