# The detail page's speaker identification: the button's and popover's
# rules, the runs with their re-run confirmation, the recovery of lost audio
# and the undo of speaker edits.
target_sources(ui PRIVATE
    detail/DetailPageSpeakers.h detail/DetailPageSpeakers.cpp
    detail/DetailSpeakerPresentation.h detail/DetailSpeakerPresentation.cpp
    detail/DetailSpeakerTexts.h
    detail/SpeakerRerunConfirmation.h detail/SpeakerRerunConfirmation.cpp)
