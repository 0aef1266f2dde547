/*
 * Runs a table of notes through SubtitleExportDocument and through the SubtitleExporter functions
 * and requires the same text from both. A note with timed text is compared without speakers, as
 * SRT and as WebVTT. A note with speaker blocks is compared again with them, the fake alignment
 * answering the blocks that the turns were made from. The exporter's output is the expected value
 * throughout, so a wording change made on one side alone fails here.
 */
#include "export/SubtitleExportDocument.h"

#include "export/SubtitleExporterWriters.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"
#include "support/PrintTo.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One row of the table. Its two halves are switched separately: an empty timestampedText skips the
// comparison without speakers, and an absent blocks skips the one with speakers. A row with
// neither would check nothing.
struct WritersNote {
    const char* name;
    // Lines of the form "[start --> end] text". The "speakers" row leaves it empty, so there the
    // cues can come from the blocks alone.
    QString timestampedText;
    // Speaker blocks as the alignment answers them; none for a note
    // without speakers.
    std::optional<QList<DiarizationManagerAlignedSegment>> blocks;
    // Passed unchanged to both sides of each comparison. The two meeting rows list the line at 3 s
    // before the line at 0 s, so both sides must also agree on what they do with lines out of time
    // order.
    bool isMeeting = false;
};

// Fills both speaker fields with the same string and derives the fourth from the id, so id 2 gives
// "w2". Times are in seconds.
DiarizationManagerAlignedSegment writersBlock(qint64 id, const QString& speaker, const QString& text, double start,
                                              double end) {
    return {id, speaker, speaker, u"w%1"_s.arg(id), text, start, end};
}

// Gives one turn per block in the same order, with the block's speaker and times. Each call makes
// new UUIDs, so the test calls it once per note and hands that one list to both sides.
QList<SpeakerTurn> turnsOf(const QList<DiarizationManagerAlignedSegment>& blocks) {
    QList<SpeakerTurn> turns;
    for (const DiarizationManagerAlignedSegment& block : blocks)
        turns.append({QUuid::createUuid(), block.speakerId.value_or(QString()), block.startTime, block.endTime});
    return turns;
}

// A freshly built document renders exactly what the export writers give for
// the same note and format.
TEST(SubtitleExportDocumentWriters, renderTheSameTextForTheSameNote) {
    // Built from a QChar so that it is a string of length one. It is joined into both the timed
    // text and the block text of the last row.
    const QString nul = QString(QChar(u'\0'));
    const WritersNote notes[] = {
        {"plain",
         u"[00:00:00.000 --> 00:00:02.500] Hello world.\n[00:00:02.500 --> 00:00:09.000] This is a longer line that "
         u"the cue builder has to wrap over two lines, or more than one cue.\n"_s,
         std::nullopt},
        {"speakers", QString(),
         QList<DiarizationManagerAlignedSegment>{
             writersBlock(0, u"S1"_s, u"Hello there, how are you doing today?"_s, 0.0, 2.0),
             writersBlock(1, u"S2"_s, u"Fine."_s, 2.0, 2.3),
             writersBlock(2, u"S1"_s, u"Good & <fine> then."_s, 4.0, 6.0)}},
        {"meeting",
         u"[00:00:03.000 --> 00:00:04.000] Later words.\n[00:00:00.000 --> 00:00:02.000] Earlier words.\n"_s,
         QList<DiarizationManagerAlignedSegment>{writersBlock(0, u"S2"_s, u"Later words."_s, 3.0, 4.0),
                                                 writersBlock(1, u"S1"_s, u"Earlier words."_s, 0.0, 2.0)},
         true},
        {"meeting without speakers",
         u"[00:00:03.000 --> 00:00:04.000] Later words.\n[00:00:00.000 --> 00:00:02.000] Earlier words.\n"_s,
         std::nullopt, true},
        {"CJK",
         u"[00:00:00.000 --> 00:00:04.000] 今日はとても良い天気ですね。明日も晴れるといいですね。散歩に行きましょう。\n"_s,
         QList<DiarizationManagerAlignedSegment>{writersBlock(
             0, u"S1"_s, u"今日はとても良い天気ですね。明日も晴れるといいですね。散歩に行きましょう。"_s, 0.0, 4.0)}},
        {"arrow in a line", u"[00:00:00.000 --> 00:00:02.000] a --> b at 00:00:01,000\n"_s,
         QList<DiarizationManagerAlignedSegment>{writersBlock(0, u"S1"_s, u"a --> b at 00:00:01,000"_s, 0.0, 2.0)}},
        {"NUL inside a word", u"[00:00:00.000 --> 00:00:02.000] x "_s + nul + u" y wo"_s + nul + u"rd\n"_s,
         QList<DiarizationManagerAlignedSegment>{
             writersBlock(0, u"S1"_s, u"x "_s + nul + u" y wo"_s + nul + u"rd"_s, 0.0, 2.0)}},
    };
    // An ASSERT that fails inside this loop leaves the whole test, so the rows after it don't run.
    // A failed EXPECT lets them go on.
    for (const WritersNote& note : notes) {
        SCOPED_TRACE(note.name);
        if (!note.timestampedText.isEmpty()) {
            FakeSpeakerAlignment alignment;
            const QString srt = SubtitleExporter::timestampedSRT(note.timestampedText, note.isMeeting);
            // Without this check two empty strings would compare equal and the row would pass
            // without having compared anything.
            ASSERT_FALSE(srt.isEmpty());
            const QString& timed = note.timestampedText;
            // The empty braces stand for speaker data with no turns. The third argument picks the
            // format: false is compared with SRT here and true with WebVTT below.
            EXPECT_EQ(SubtitleExportDocument::build(timed, {}, false, note.isMeeting, alignment).render(), srt);
            EXPECT_EQ(SubtitleExportDocument::build(timed, {}, true, note.isMeeting, alignment).render(),
                      SubtitleExporter::convertSRTToWebVTT(srt));
            // The document's SRT equals this one, so checking one of the two covers both.
            EXPECT_FALSE(srt.contains(QChar(u'\0')));
        }
        if (!note.blocks)
            continue;
        FakeSpeakerAlignment alignment;
        // The alignment must hold the blocks before the exporter or the document asks it for them.
        alignment.blocksOtherwise = *note.blocks;
        SubtitleSpeakerData speakers;
        // Set here unconditionally, which is what makes the dereferences of speakerTurns below
        // valid.
        speakers.speakerTurns = turnsOf(*note.blocks);
        const QString srt = SubtitleExporter::speakerSRT(alignment, note.timestampedText, *speakers.speakerTurns,
                                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                         note.isMeeting);
        const QString vtt = SubtitleExporter::speakerWebVTT(alignment, note.timestampedText, *speakers.speakerTurns,
                                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                            note.isMeeting);
        ASSERT_FALSE(srt.isEmpty());
        ASSERT_FALSE(vtt.isEmpty());
        EXPECT_EQ(SubtitleExportDocument::build(note.timestampedText, speakers, false, note.isMeeting, alignment)
                      .render(),
                  srt);
        EXPECT_EQ(SubtitleExportDocument::build(note.timestampedText, speakers, true, note.isMeeting, alignment)
                      .render(),
                  vtt);
        // The transcript formatter is a third source of the speaker WebVTT, but it receives the
        // blocks as they are, so the NUL row is left out. The "speakers" row has empty text,
        // contains no NUL and is therefore compared.
        if (!note.timestampedText.contains(QChar(u'\0'))) {
            EXPECT_EQ(formatSpeakerTranscript(*note.blocks, *speakers.speakerTurns, std::nullopt, note.isMeeting),
                      vtt);
        }
        EXPECT_FALSE(srt.contains(QChar(u'\0')));
        EXPECT_FALSE(vtt.contains(QChar(u'\0')));
    }
}

} // namespace
