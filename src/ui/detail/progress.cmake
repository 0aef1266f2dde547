# The detail page's small views' rules: the speaker identification progress
# (its phases, percentage, ring and the phrase's reveal) and the notice of a
# meeting recorded without the other participants.
target_sources(ui PRIVATE
    detail/MeetingMissingOtherSideAudioNoticeRules.h detail/MeetingMissingOtherSideAudioNoticeRules.cpp
    detail/MeetingMissingOtherSideAudioNoticeTexts.h
    detail/SpeakerProgressReveal.h detail/SpeakerProgressReveal.cpp
    detail/SpeakerProgressText.h detail/SpeakerProgressText.cpp
    detail/SpeakerProgressTexts.h)
