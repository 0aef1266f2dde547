# The detail page's view model, its commands, its more-actions menu and the parts it
# reaches through narrow interfaces (player, speakers, paragraphs).
target_sources(ui PRIVATE
    detail/DetailedTranscriptionViewModel.h detail/DetailedTranscriptionViewModel.cpp
    detail/DetailMenuTexts.h
    detail/DetailMoreActionsMenu.cpp
    detail/DetailPageCommands.cpp
    detail/DetailPageCopyActions.cpp
    detail/DetailParagraphs.h
    detail/DetailErrorAlert.h detail/DetailErrorAlert.cpp
    detail/DetailParagraphEditor.h detail/DetailParagraphEditor.cpp
    detail/DetailParagraphList.h detail/DetailParagraphList.cpp
    detail/DetailPlayback.h
    detail/DetailSpeakers.h)
# The rows above the transcript: title field, date and duration, notices.
target_sources(ui PRIVATE detail/DetailPageHeaderViewModel.h detail/DetailPageHeaderViewModel.cpp)
# The playing highlight and the page following it, with the back-to-current
# pill.
target_sources(ui PRIVATE
    detail/DetailPlaybackFollow.h detail/DetailPlaybackFollow.cpp
    detail/PlaybackHighlight.h detail/PlaybackHighlight.cpp)
