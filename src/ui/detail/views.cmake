# What one paragraph of the detail page draws: its segments joined with
# their links, search marks and playing band, a meeting paragraph's lines,
# and its time labels and texts.
target_sources(ui PRIVATE
    detail/MeetingParagraphLines.h detail/MeetingParagraphLines.cpp
    detail/TranscriptParagraphLabels.h detail/TranscriptParagraphLabels.cpp
    detail/TranscriptSegmentText.h detail/TranscriptSegmentText.cpp)
