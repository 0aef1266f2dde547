# The detail page's timed paragraphs: the paragraph record and its builder,
# the meeting line clock and the splitter of stored paragraph text.
target_sources(ui PRIVATE
    detail/paragraphs/MeetingLineClock.h detail/paragraphs/MeetingLineClock.cpp
    detail/paragraphs/TranscriptParagraph.h detail/paragraphs/TranscriptParagraph.cpp
    detail/paragraphs/TranscriptParagraphSplit.h detail/paragraphs/TranscriptParagraphSplit.cpp)
# Qt 6.4's type registrar includes the paragraph's header by bare file name.
target_include_directories(ui PRIVATE detail/paragraphs)
# The translation shown under each paragraph.
target_sources(ui PRIVATE
    detail/paragraphs/ParagraphTranslationMap.h detail/paragraphs/ParagraphTranslationMap.cpp)
