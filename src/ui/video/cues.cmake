# The video page's subtitle cues: the cue record with its timestamped text,
# the timeline that finds the cue under the playhead, the overlay's chunks
# and the page's cue list.
target_sources(ui PRIVATE
    video/EditableSubtitleSegment.h video/EditableSubtitleSegment.cpp
    video/EditableSubtitleTimeline.h video/EditableSubtitleTimeline.cpp
    video/SubtitleCueListModel.h video/SubtitleCueListModel.cpp
    video/SubtitlePlaybackChunks.h video/SubtitlePlaybackChunks.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE video)
# A row of the cue list: its time labels, search marks and the rules of its
# states.
target_sources(ui PRIVATE
    video/SubtitleCueClock.h video/SubtitleCueClock.cpp
    video/SubtitleCueRowTexts.h
    video/SubtitleSearchHighlight.h video/SubtitleSearchHighlight.cpp
    video/SubtitleSegmentEditRow.h video/SubtitleSegmentEditRow.cpp)
# The page's transcript search over its cues.
target_sources(ui PRIVATE video/VideoTranscriptSearch.h video/VideoTranscriptSearch.cpp)
