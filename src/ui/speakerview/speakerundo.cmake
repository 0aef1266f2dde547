# The speaker view's undo of speaker edits and its toast, the popover
# dismissal that runs a picked action once its popup has closed, and the
# speaker count and re-run menus.
target_sources(ui PRIVATE
    speakerview/PopoverDismissThenAct.h speakerview/PopoverDismissThenAct.cpp
    speakerview/SpeakerCountMenuItems.h speakerview/SpeakerCountMenuItems.cpp
    speakerview/SpeakerCountMenuTexts.h
    speakerview/SpeakerEditUndo.h speakerview/SpeakerEditUndo.cpp
    speakerview/SpeakerUndoTexts.h
    speakerview/SpeakerUndoToastModifier.h speakerview/SpeakerUndoToastModifier.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE speakerview)
