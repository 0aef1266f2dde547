# The video page's speaker pane: the note read by speaker beside the video.
target_sources(ui PRIVATE video/VideoSpeakerTranscriptPane.h video/VideoSpeakerTranscriptPane.cpp)
