# The page's small views: the notice of a meeting recorded without the other
# participants, and the speaker identification progress ring and label, with
# the items under them.
murmur_qml_files(ui_qml
    QML_FILES
        detail/DiarizationProgressRing.qml
        detail/MeetingMissingOtherSideAudioNotice.qml
        detail/SpeakerToolbarProgressLabel.qml)
target_sources(ui_qml PRIVATE
    detail/DiarizationProgressRingView.h detail/DiarizationProgressRingView.cpp
    detail/MeetingMissingOtherSideAudioNoticeView.h detail/MeetingMissingOtherSideAudioNoticeView.cpp
    detail/SpeakerToolbarProgressLabelView.h detail/SpeakerToolbarProgressLabelView.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE detail)
