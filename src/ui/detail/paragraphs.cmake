# The detail page's timed paragraphs: the paragraph record and its builder,
# the meeting line clock, the splitter of stored paragraph text, the timed
# segments read and located in the note's text, and the paragraphs of
# meeting speaker lines and of a text without timings.
target_sources(ui PRIVATE
    detail/paragraphs/LoadedParagraphs.h detail/paragraphs/LoadedParagraphs.cpp
    detail/paragraphs/MeetingLineClock.h detail/paragraphs/MeetingLineClock.cpp
    detail/paragraphs/TimedSegments.h detail/paragraphs/TimedSegments.cpp
    detail/paragraphs/TranscriptParagraph.h detail/paragraphs/TranscriptParagraph.cpp
    detail/paragraphs/TranscriptParagraphSplit.h detail/paragraphs/TranscriptParagraphSplit.cpp)
# Qt 6.4's type registrar includes the paragraph's header by bare file name.
target_include_directories(ui PRIVATE detail/paragraphs)
# The translation shown under each paragraph.
target_sources(ui PRIVATE
    detail/paragraphs/ParagraphTranslationMap.h detail/paragraphs/ParagraphTranslationMap.cpp)
