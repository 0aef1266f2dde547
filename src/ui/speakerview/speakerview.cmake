# A note read by speaker: its rows cut from the speaker blocks, the
# translation under each row and the view's model.
target_sources(ui PRIVATE
    speakerview/SpeakerChipEdits.h speakerview/SpeakerChipEdits.cpp speakerview/SpeakerChipEditTexts.h
    speakerview/SpeakerChunkTranslations.h speakerview/SpeakerChunkTranslations.cpp
    speakerview/SpeakerTranscriptBlocks.h speakerview/SpeakerTranscriptBlocks.cpp
    speakerview/SpeakerTranscriptChunking.h speakerview/SpeakerTranscriptChunking.cpp
    speakerview/SpeakerTranscriptViewModel.h speakerview/SpeakerTranscriptViewModel.cpp)
# The sentence editor of a note read by speaker, where its pieces lie in the
# note's texts, and the moves of blocks and sentences to another speaker.
target_sources(ui PRIVATE
    speakerview/SpeakerEditTexts.h
    speakerview/SpeakerMoves.h speakerview/SpeakerMoves.cpp
    speakerview/SpeakerSentenceEditor.h speakerview/SpeakerSentenceEditor.cpp
    speakerview/SpeakerSentenceRanges.h speakerview/SpeakerSentenceRanges.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE speakerview)
