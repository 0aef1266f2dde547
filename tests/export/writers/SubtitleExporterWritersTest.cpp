/*
 * Checks the texts SubtitleExporter writes from a note: plain text, Markdown, SRT and WebVTT, with
 * and without speakers. The golden tests run the real turn alignment on a short transcript, while
 * most others let a fake alignment return scripted blocks, so that merging, labels and stamps can
 * be tested apart from aligning. Timed text becomes cues either directly or through speaker
 * blocks, and the direct SRT can then be converted to WebVTT. Each test builds its own notes and
 * alignment; only constant texts are shared.
 */
#include "export/SubtitleExporterWriters.h"

#include "export/ExportPieces.h"
#include "export/writers/ExportNotes.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "library/projection/DisplayProjection.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Three lines; the middle one is cut at 8 s, where S1 hands over to S2.
const QString kWritersTimedText = u"[00:00:00.000 --> 00:00:03.000]  Hello and welcome.\n"
                                  u"[00:00:03.000 --> 00:00:13.000]  Today we talk about rivers. Then we talk about "
                                  u"lakes.\n"
                                  u"[00:00:13.000 --> 00:00:16.000]  Thanks for listening."_s;
// The same words as the timed text, without times. The writers fall back to this text when they
// have no speaker blocks, so both constants have to be changed together.
const QString kWritersText =
    u"Hello and welcome. Today we talk about rivers. Then we talk about lakes. Thanks for listening."_s;

// Builds the golden note. S1 is left without a name and S2 is called Bob, so one note covers both
// the numbered label and the given name. The duration of 16.4 s shows up as 0:16 in the Markdown.
std::shared_ptr<Message> writersNote(bool withSpeakers) {
    auto note = exportNote();
    note->setTimestampedText(kWritersTimedText);
    note->setText(kWritersText);
    note->setCachedAudioDuration(16.4);
    if (withSpeakers) {
        note->setSpeakerTurns(QList<SpeakerTurn>{exportTurn(u"S1"_s, 0, 8), exportTurn(u"S2"_s, 8, 16)});
        note->setSpeakerNames(QMap<QString, QString>{{u"S2"_s, u"Bob"_s}});
    }
    return note;
}

// A note whose pieces the fake alignment gives: speaker turns present, the
// timed text given so that the writers ask for the pieces.
std::shared_ptr<Message> scriptedNote(MessageSourceType type = MessageSourceType::recorded) {
    // The placeholder words differ from one another on purpose: "x" is the timed text, "the plain
    // text" is the fallback, and anything else in a result came from the fake's blocks.
    auto note = exportNote(type);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] x"_s);
    note->setText(u"the plain text"_s);
    note->setSpeakerTurns(QList<SpeakerTurn>{exportTurn(u"S1"_s, 0, 5), exportTurn(u"S2"_s, 5, 10)});
    // A meeting gets a segment list that is present but empty; the test that needs a stored
    // segment sets its own.
    if (type == MessageSourceType::meeting)
        note->setSpeakerSegments(QList<SpeakerAttributedSegment>{});
    return note;
}

// Turns segments into short lines such as "Speaker 1 @0: Hi." so that a failed comparison is easy
// to read. A missing result becomes the single line "none", while a present but empty list would
// give no lines, so the two cannot be confused. End times are not part of the line.
QStringList describedSegments(const std::optional<QList<SubtitleExporter::TimedSegment>>& segments) {
    QStringList lines;
    if (!segments)
        return {u"none"_s};
    for (const SubtitleExporter::TimedSegment& segment : *segments)
        lines.append(segment.name + u" @"_s + QString::number(segment.start) + u": "_s + segment.text);
    return lines;
}

// Every subtitle format made from two timed lines, 0-2 s and 2-4 s, one
// speaker over both, gives each line's words as one cue.
void expectTwoCuesInEveryFormat(const QString& timed, const QString& first, const QString& second) {
    // The real alignment is used here, so a word lost while the timed text is read for speakers
    // would show as well.
    const TurnSpeakerAlignment alignment;
    const QList<SpeakerTurn> turns{exportTurn(u"S1"_s, 0, 4)};
    const QString srt = SubtitleExporter::timestampedSRT(timed, false);
    EXPECT_EQ(srt, u"1\n00:00:00,000 --> 00:00:02,000\n"_s + first + u"\n\n2\n00:00:02,000 --> 00:00:04,000\n"_s +
                       second + u"\n\n"_s);
    // The conversion takes the SRT made just above, so a fault in that SRT shows up here a second
    // time.
    EXPECT_EQ(SubtitleExporter::convertSRTToWebVTT(srt), u"WEBVTT\n\n1\n00:00:00.000 --> 00:00:02.000\n"_s + first +
                                                             u"\n\n2\n00:00:02.000 --> 00:00:04.000\n"_s + second +
                                                             u"\n\n"_s);
    // Speaker subtitles close with one line feed, whereas the plain SRT above ends with a blank
    // line after its last cue. The timed text is also passed as the sixth argument here, which the
    // golden test leaves empty.
    EXPECT_EQ(SubtitleExporter::speakerSRT(alignment, timed, turns, std::nullopt, std::nullopt, timed, std::nullopt,
                                           false),
              u"1\n00:00:00,000 --> 00:00:02,000\nSpeaker 1: "_s + first +
                  u"\n\n2\n00:00:02,000 --> 00:00:04,000\nSpeaker 1: "_s + second + u"\n"_s);
    // Speaker WebVTT is written directly, not converted from SRT: its cues have no numbers, and
    // the label goes into a voice tag instead of in front of the words.
    EXPECT_EQ(SubtitleExporter::speakerWebVTT(alignment, timed, turns, std::nullopt, std::nullopt, timed,
                                              std::nullopt, false),
              u"WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n<v Speaker 1>"_s + first +
                  u"</v>\n\n00:00:02.000 --> 00:00:04.000\n<v Speaker 1>"_s + second + u"</v>\n"_s);
}

} // namespace

TEST(SubtitleExporterWriters, writeTheGoldenTextsOfANoteWithSpeakers) {
    const TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = writersNote(true);
    const auto exact = DisplayProjectionReliability::exact;

    // Neighbouring pieces of one speaker become one paragraph under a single label. The four
    // pieces of the transcript therefore shrink to two paragraphs, split in the middle of the
    // second timed line.
    EXPECT_EQ(SubtitleExporter::plainTranscriptText(*note, alignment, kWritersTimedText, exact),
              u"Speaker 1\nHello and welcome. Today we talk about rivers.\n\n"
              u"Bob\nThen we talk about lakes. Thanks for listening."_s);
    // Bob is stamped 00:08, the start of his first piece, and not 00:03, where the timed line that
    // holds his words begins.
    EXPECT_EQ(SubtitleExporter::markdownText(*note, alignment, kWritersTimedText, exact),
              u"# Weekly sync\n\n"
              u"- date: 2026-12-30 10:00\n"
              u"- duration: 0:16\n"
              u"- source: recorded\n"
              u"- speakers: Speaker 1, Bob\n"
              u"\n---\n\n"
              u"**Speaker 1** \u00B7 00:00\n\nHello and welcome. Today we talk about rivers.\n\n"
              u"**Bob** \u00B7 00:08\n\nThen we talk about lakes. Thanks for listening.\n"_s);
    // Subtitles do not merge a speaker's pieces as the paragraphs do. The three timed lines give
    // four cues, because the line from 3 to 13 s is cut into 3-8 s and 8-13 s at the change of
    // speaker.
    const QString srt = SubtitleExporter::speakerSRT(alignment, kWritersTimedText, *note->speakerTurns(),
                                                     std::nullopt, std::nullopt, std::nullopt, note->speakerNames(),
                                                     false);
    EXPECT_EQ(srt, u"1\n00:00:00,000 --> 00:00:03,000\nSpeaker 1: Hello and welcome.\n\n"
                   u"2\n00:00:03,000 --> 00:00:08,000\nSpeaker 1: Today we talk about rivers.\n\n"
                   u"3\n00:00:08,000 --> 00:00:13,000\nBob: Then we talk about lakes.\n\n"
                   u"4\n00:00:13,000 --> 00:00:16,000\nBob: Thanks for listening.\n"_s);
    EXPECT_EQ(SubtitleExporter::speakerWebVTT(alignment, kWritersTimedText, *note->speakerTurns(), std::nullopt,
                                              std::nullopt, std::nullopt, note->speakerNames(), false),
              u"WEBVTT\n\n"
              u"00:00:00.000 --> 00:00:03.000\n<v Speaker 1>Hello and welcome.</v>\n\n"
              u"00:00:03.000 --> 00:00:08.000\n<v Speaker 1>Today we talk about rivers.</v>\n\n"
              u"00:00:08.000 --> 00:00:13.000\n<v Bob>Then we talk about lakes.</v>\n\n"
              u"00:00:13.000 --> 00:00:16.000\n<v Bob>Thanks for listening.</v>\n"_s);
}

TEST(SubtitleExporterWriters, writeTheGoldenTextsOfANoteWithoutSpeakers) {
    const TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = writersNote(false);
    // Without a duration the front matter leaves the whole line out instead of writing a zero.
    note->setCachedAudioDuration(std::nullopt);
    const auto exact = DisplayProjectionReliability::exact;

    // With no speakers to show, the note's own text comes back unchanged, with no label and no
    // times.
    EXPECT_EQ(SubtitleExporter::plainTranscriptText(*note, alignment, kWritersTimedText, exact), kWritersText);
    EXPECT_EQ(SubtitleExporter::markdownText(*note, alignment, kWritersTimedText, exact),
              u"# Weekly sync\n\n- date: 2026-12-30 10:00\n- source: recorded\n\n---\n\n"_s + kWritersText + u'\n');
    // The expected cut fits weights counted in characters without blanks, 23 for the first
    // sentence and 21 for the second: 3 s + 10 s * 23 / 44 = 8.227 s. With speakers the same line
    // is cut at 8 s, because there the turn decides.
    const QString srt = SubtitleExporter::timestampedSRT(kWritersTimedText, false);
    // The ten-second line is longer than a cue may last: cut at its sentence,
    // its time shared by the sentences' weights.
    EXPECT_EQ(srt, u"1\n00:00:00,000 --> 00:00:03,000\nHello and welcome.\n\n"
                   u"2\n00:00:03,000 --> 00:00:08,227\nToday we talk about rivers.\n\n"
                   u"3\n00:00:08,227 --> 00:00:13,000\nThen we talk about lakes.\n\n"
                   u"4\n00:00:13,000 --> 00:00:16,000\nThanks for listening.\n\n"_s);
    // Cue numbers and the blank line at the end are carried over; the comma before the
    // milliseconds becomes a point, as WebVTT demands.
    EXPECT_EQ(SubtitleExporter::convertSRTToWebVTT(srt),
              u"WEBVTT\n\n"
              u"1\n00:00:00.000 --> 00:00:03.000\nHello and welcome.\n\n"
              u"2\n00:00:03.000 --> 00:00:08.227\nToday we talk about rivers.\n\n"
              u"3\n00:00:08.227 --> 00:00:13.000\nThen we talk about lakes.\n\n"
              u"4\n00:00:13.000 --> 00:00:16.000\nThanks for listening.\n\n"_s);
}

TEST(SubtitleExporterWriters, timedSegmentsMergeOneLabelsBlocksAndDropEmptyOnes) {
    FakeSpeakerAlignment alignment;
    struct Case {
        const char* name;
        MessageSourceType type;
        QList<DiarizationManagerAlignedSegment> blocks;
        QStringList expected;
    };
    // Pieces are trimmed and then joined, so "Hello" and " there. " give "Hello there." with the
    // start of the first. Only a meeting is sorted, and the sort has to be stable: starts 9, 1, 1
    // become 1, 1, 9 with "first" still before "mine". A label does not depend on the order of the
    // blocks, as S2 stays Speaker 2 even when it comes first.
    const Case cases[] = {
        {"one speaker's blocks merge, the first start stays",
         MessageSourceType::recorded,
         {exportBlock(0, u"S1"_s, u"Hello"_s, 1, 2), exportBlock(1, u"S1"_s, u" there. "_s, 2, 3),
          exportBlock(2, u"S2"_s, u"Hi."_s, 3, 4)},
         {u"Speaker 1 @1: Hello there."_s, u"Speaker 2 @3: Hi."_s}},
        {"a blank block neither shows nor breaks the merge",
         MessageSourceType::recorded,
         {exportBlock(0, u"S1"_s, u"One"_s, 0, 1), exportBlock(1, u"S2"_s, u" \n\t"_s, 1, 2),
          exportBlock(2, u"S1"_s, u"two"_s, 2, 3)},
         {u"Speaker 1 @0: One two"_s}},
        {"CJK pieces merge without a blank",
         MessageSourceType::recorded,
         {exportBlock(0, u"S1"_s, u"\u4F60\u597D"_s, 0, 1), exportBlock(1, u"S1"_s, u"\u4E16\u754C"_s, 1, 2)},
         {u"Speaker 1 @0: \u4F60\u597D\u4E16\u754C"_s}},
        {"another note keeps the alignment's order",
         MessageSourceType::recorded,
         {exportBlock(0, u"S2"_s, u"late"_s, 9, 10), exportBlock(1, u"S1"_s, u"early"_s, 1, 2)},
         {u"Speaker 2 @9: late"_s, u"Speaker 1 @1: early"_s}},
        {"a meeting's blocks in time order, equal starts as they came",
         MessageSourceType::meeting,
         {exportBlock(0, u"S2"_s, u"late"_s, 9, 10), exportBlock(1, u"S1"_s, u"first"_s, 1, 2),
          exportBlock(2, u"__mq_me"_s, u"mine"_s, 1, 3)},
         {u"Speaker 1 @1: first"_s, u"Me @1: mine"_s, u"Speaker 2 @9: late"_s}},
        {"a block without a speaker is the unknown speaker",
         MessageSourceType::recorded,
         {exportBlock(0, std::nullopt, u"who?"_s, 0, 1)},
         {u"Unknown speaker @0: who?"_s}},
        {"nothing but blank blocks is none", MessageSourceType::recorded, {exportBlock(0, u"S1"_s, u" "_s, 0, 1)},
         {u"none"_s}},
        {"no blocks is none", MessageSourceType::recorded, {}, {u"none"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake returns this list for any timed text that has no answer of its own, so the text
        // stored in the note plays no part in these cases.
        alignment.blocksOtherwise = c.blocks;
        EXPECT_EQ(describedSegments(SubtitleExporter::timedSegments(*scriptedNote(c.type), alignment)), c.expected);
    }
}

TEST(SubtitleExporterWriters, aLongRunOfOneSpeakerJoinsAsTheWholeListWould) {
    FakeSpeakerAlignment alignment;
    QStringList texts;
    // The pieces cycle through CJK, a Latin word and a piece that starts with a comma, so the
    // joins vary in whether a blank belongs between them. Each block has an extra leading blank
    // that the expected list lacks, so merging has to trim it.
    for (int i = 0; i < 300; ++i) {
        const QString text = i % 3 == 0 ? u"\u4F60\u597D"_s : (i % 3 == 1 ? u"word %1"_s.arg(i) : u", then"_s);
        alignment.blocksOtherwise.append(exportBlock(i, u"S1"_s, u' ' + text, i, i + 1));
        texts.append(text);
    }
    const auto segments = SubtitleExporter::timedSegments(*scriptedNote(), alignment);
    // The optional and its size are checked with ASSERT because the next steps would otherwise
    // read a segment that does not exist.
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 1);
    // However the run is built up, the result must equal one join over all 300 pieces; a shortcut
    // that misjudges the border between two pieces would differ here.
    EXPECT_EQ(segments->front().text, joinPieces(texts));
}

TEST(SubtitleExporterWriters, timedSegmentsNeedSpeakerAttributionAndSomethingToAlign) {
    // The fake has two different answers, so the text in a result tells which timed text was used,
    // and "none" tells that the writer gave up although blocks were on offer.
    FakeSpeakerAlignment alignment;
    alignment.blocksOtherwise = {exportBlock(0, u"S1"_s, u"anything"_s, 0, 1)};
    alignment.blocksByTimedText.insert(u"given"_s, {exportBlock(0, u"S2"_s, u"from the given text"_s, 4, 5)});

    // Without turns a recording has no speakers to show, even though it still has timed text.
    auto withoutTurns = scriptedNote();
    withoutTurns->setSpeakerTurns(std::nullopt);
    EXPECT_EQ(describedSegments(SubtitleExporter::timedSegments(*withoutTurns, alignment)), QStringList{u"none"_s});

    // A meeting with an edited text has lost its speaker attribution.
    auto editedMeeting = scriptedNote(MessageSourceType::meeting);
    editedMeeting->setEditedText(u"changed"_s);
    EXPECT_EQ(describedSegments(SubtitleExporter::timedSegments(*editedMeeting, alignment)), QStringList{u"none"_s});

    auto noTimedText = scriptedNote();
    noTimedText->setTimestampedText(std::nullopt);
    EXPECT_EQ(describedSegments(SubtitleExporter::timedSegments(*noTimedText, alignment)), QStringList{u"none"_s});
    EXPECT_EQ(describedSegments(SubtitleExporter::timedSegments(*scriptedNote(), alignment, QString())),
              QStringList{u"none"_s});
    // A meeting's stored segments align without any timed text.
    auto meeting = scriptedNote(MessageSourceType::meeting);
    meeting->setTimestampedText(std::nullopt);
    // The stored segment only makes the meeting alignable. The result reads "anything", the fake's
    // answer, and not "hi", so the words come from the alignment and not straight from this list.
    meeting->setSpeakerSegments(QList<SpeakerAttributedSegment>{
        {QUuid::createUuid(), u"S1"_s, SpeakerAttributedSegment::Origin::system, u"hi"_s, 0, 1}});
    EXPECT_EQ(describedSegments(SubtitleExporter::timedSegments(*meeting, alignment)),
              QStringList{u"Speaker 1 @0: anything"_s});

    // A timed text given by the caller takes the place of the one stored in the note, which would
    // have led to the other answer.
    EXPECT_EQ(describedSegments(SubtitleExporter::timedSegments(*scriptedNote(), alignment, u"given"_s)),
              QStringList{u"Speaker 2 @4: from the given text"_s});
}

TEST(SubtitleExporterWriters, anEditedNoteWithADegradedProjectionIsWrittenWithoutSpeakers) {
    FakeSpeakerAlignment alignment;
    alignment.blocksOtherwise = {exportBlock(0, u"S1"_s, u"spoken"_s, 0, 1)};
    const QString timed = u"[00:00:00.000 --> 00:00:01.000] x"_s;
    struct Case {
        const char* name;
        // The user's own version of the text; absent when the note was never edited.
        std::optional<QString> edited;
        DisplayProjectionReliability reliability;
        // Whether speaker blocks are left out, which takes both an edit and a degraded projection.
        bool skips;
        QString plain;
    };
    // The first row falls back to the edit, because words matched badly to the timed text would
    // end up under the wrong speaker. Rows two and four each change one of the two conditions, and
    // that is enough to bring the speaker blocks back.
    const Case cases[] = {
        {"edited, degraded", u"my edit"_s, DisplayProjectionReliability::degraded, true, u"my edit"_s},
        {"edited, approximate", u"my edit"_s, DisplayProjectionReliability::approximate, false,
         u"Speaker 1\nspoken"_s},
        {"empty edit, degraded", u""_s, DisplayProjectionReliability::degraded, false, u"Speaker 1\nspoken"_s},
        {"no edit, degraded", std::nullopt, DisplayProjectionReliability::degraded, false, u"Speaker 1\nspoken"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = scriptedNote();
        note->setEditedText(c.edited);
        // The plain text and the Markdown have to follow this same decision, so all three are
        // checked against one flag.
        EXPECT_EQ(SubtitleExporter::skipsTimedSegments(*note, c.reliability), c.skips);
        EXPECT_EQ(SubtitleExporter::plainTranscriptText(*note, alignment, timed, c.reliability), c.plain);
        const QString markdown = SubtitleExporter::markdownText(*note, alignment, timed, c.reliability);
        // The speakers line has to vanish together with the labels; otherwise the front matter
        // would name people the body does not show.
        EXPECT_EQ(markdown.contains(u"- speakers: Speaker 1\n"_s), !c.skips);
        // Only the end is compared: everything after the rule is either the bare edit or the
        // stamped speaker block.
        EXPECT_TRUE(markdown.endsWith(u"---\n\n"_s + (c.skips ? c.plain : u"**Speaker 1** \u00B7 00:00\n\nspoken"_s) +
                                      u'\n'));
    }
}

TEST(SubtitleExporterWriters, markdownFrontMatterTellsDurationSourceAndSpeakers) {
    FakeSpeakerAlignment alignment;
    struct Case {
        const char* name;
        MessageSourceType source;
        std::optional<double> duration;
        QString frontMatter;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Minutes are not folded into hours: 3725 s is 62 * 60 + 5, written 62:05. Seconds are rounded
    // first, so 59.5 becomes 60 and shows as 1:00. The check for a known duration comes before
    // rounding: 0.4 s is above zero and keeps its line as 0:00, while 0.0 and NaN drop it.
    const Case cases[] = {
        {"an hour and a bit in minutes", MessageSourceType::imported, 3725.0,
         u"- duration: 62:05\n- source: imported\n"_s},
        {"rounded to the second", MessageSourceType::fnQuick, 59.5, u"- duration: 1:00\n- source: fn_quick\n"_s},
        {"under a second", MessageSourceType::recorded, 0.4, u"- duration: 0:00\n- source: recorded\n"_s},
        {"zero is unknown", MessageSourceType::recorded, 0.0, u"- source: recorded\n"_s},
        {"not a number is unknown", MessageSourceType::recorded, nan, u"- source: recorded\n"_s},
        {"absent", MessageSourceType::meeting, std::nullopt, u"- source: meeting\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title also goes through the cleaning of names: ".mp3" is dropped, the colon becomes
        // a point and the slash a hyphen, which gives "Talk. 1-2".
        auto note = exportNote(c.source, u"Talk: 1/2.mp3"_s);
        note->setText(u"words"_s);
        note->setCachedAudioDuration(c.duration);
        EXPECT_EQ(SubtitleExporter::markdownText(*note, alignment, QString(), DisplayProjectionReliability::exact),
                  u"# Talk. 1-2\n\n- date: 2026-12-30 10:00\n"_s + c.frontMatter + u"\n---\n\nwords\n"_s);
    }
}

TEST(SubtitleExporterWriters, markdownStampsEachTurnWithItsRoundedStart) {
    FakeSpeakerAlignment alignment;
    struct Case {
        double start;
        QString stamp;
    };
    // Rounding comes before the split into parts, or 59.5 could show as 00:60. Unlike the
    // duration, a stamp has padded minutes and switches to hours: 3599.4 rounds to 3599 and gives
    // 59:59, 3599.6 rounds to 3600 and gives 1:00:00. A negative start counts as zero.
    const Case cases[] = {
        {59.4, u"00:59"_s}, {59.5, u"01:00"_s}, {3599.4, u"59:59"_s}, {3599.6, u"1:00:00"_s},
        {36000.0, u"10:00:00"_s}, {-3.0, u"00:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        alignment.blocksOtherwise = {exportBlock(0, u"S1"_s, u"a"_s, c.start, c.start + 1)};
        const QString markdown =
            SubtitleExporter::markdownText(*scriptedNote(), alignment, u"x"_s, DisplayProjectionReliability::exact);
        // The line feeds around the text are part of the match, so a stamp with something after it
        // or a changed gap would fail; the front matter is left to the test above.
        EXPECT_TRUE(markdown.contains(u"**Speaker 1** \u00B7 "_s + c.stamp + u"\n\na\n"_s)) << markdown.toStdString();
    }
}

TEST(SubtitleExporterWriters, subtitlesOfNothingAreEmpty) {
    FakeSpeakerAlignment alignment;
    // Neither line holds times, and a bracket alone does not make a timed line, so no cue is made.
    EXPECT_EQ(SubtitleExporter::timestampedSRT(u"no timed line here\n[bad] line"_s, false), QString());
    EXPECT_EQ(SubtitleExporter::timestampedSRT(QString(), true), QString());
    EXPECT_EQ(SubtitleExporter::speakerSRT(alignment, u"x"_s, {}, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, false),
              QString());
    // With no turns and no blocks not even the WEBVTT header is written, so the caller can tell
    // from the empty text that there is nothing to save.
    EXPECT_EQ(SubtitleExporter::speakerWebVTT(alignment, u"x"_s, {}, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, false),
              QString());
}

TEST(SubtitleExporterWriters, speakerSubtitlesPutTheLabelOnOneLineAndLastAtLeastASecond) {
    FakeSpeakerAlignment alignment;
    // The first block lasts 0.2 s and is stretched to end at 2.0 s; the next one starts at 5.0 s,
    // so they do not overlap. The second lasts 1.5 s and keeps its end.
    alignment.blocksOtherwise = {exportBlock(0, u"S1"_s, u"Quick."_s, 1.0, 1.2),
                                 exportBlock(1, u"S2"_s, u"Later."_s, 5.0, 6.5)};
    const QList<SpeakerTurn> turns{exportTurn(u"S1"_s, 0, 3), exportTurn(u"S2"_s, 3, 7)};
    // A line feed in a name would break the label over two lines of the cue, so it is written as a
    // blank.
    const QMap<QString, QString> names{{u"S1"_s, u"Team\nA"_s}};
    EXPECT_EQ(SubtitleExporter::speakerSRT(alignment, u"x"_s, turns, std::nullopt, std::nullopt, std::nullopt, names,
                                           false),
              u"1\n00:00:01,000 --> 00:00:02,000\nTeam A: Quick.\n\n"
              u"2\n00:00:05,000 --> 00:00:06,500\nSpeaker 2: Later.\n"_s);
}

TEST(SubtitleExporterWriters, cueTextTurnsNulIntoABlankWhileTextAndMarkdownKeepIt) {
    FakeSpeakerAlignment alignment;
    const QString withNul = u"before"_s + QChar(u'\0') + u"after"_s;
    const QString timed =
        u"[00:00:00.000 --> 00:00:02.000] "_s + withNul + u"\n[00:00:02.000 --> 00:00:03.000] next"_s;
    const QString srt = SubtitleExporter::timestampedSRT(timed, false);
    EXPECT_EQ(srt, u"1\n00:00:00,000 --> 00:00:02,000\nbefore after\n\n2\n00:00:02,000 --> 00:00:03,000\nnext\n\n"_s);
    // The converter is given an SRT that still holds a NUL, which shows that it cleans the words
    // itself and does not count on its input coming from timestampedSRT.
    EXPECT_FALSE(SubtitleExporter::convertSRTToWebVTT(u"1\n00:00:00,000 --> 00:00:01,000\n"_s + withNul + u"\n"_s)
                     .contains(QChar(u'\0')));

    alignment.blocksOtherwise = {exportBlock(0, u"S1"_s, withNul, 0, 2)};
    const QList<SpeakerTurn> turns{exportTurn(u"S1"_s, 0, 3)};
    // The name holds a NUL too, since labels reach the cue by another way than the words.
    const QMap<QString, QString> names{{u"S1"_s, u"Ann"_s + QChar(u'\0') + u"Lee"_s}};
    const QString speakerSrt =
        SubtitleExporter::speakerSRT(alignment, timed, turns, std::nullopt, std::nullopt, std::nullopt, names, false);
    EXPECT_EQ(speakerSrt, u"1\n00:00:00,000 --> 00:00:02,000\nAnn Lee: before after\n"_s);
    const QString speakerVtt = SubtitleExporter::speakerWebVTT(alignment, timed, turns, std::nullopt, std::nullopt,
                                                               std::nullopt, names, false);
    EXPECT_EQ(speakerVtt, u"WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n<v Ann Lee>before after</v>\n"_s);

    // Without turns the writers use the note's own text, which is passed on unchanged, NUL
    // included.
    auto note = scriptedNote();
    note->setText(withNul);
    note->setSpeakerTurns(std::nullopt);
    EXPECT_EQ(SubtitleExporter::plainTranscriptText(*note, alignment, timed, DisplayProjectionReliability::exact),
              withNul);
    EXPECT_TRUE(SubtitleExporter::markdownText(*note, alignment, timed, DisplayProjectionReliability::exact)
                    .contains(withNul));
}

// A line break other than the line feed inside a timed line, or a NUL, is a
// blank in every subtitle made from it: the words after it stay in the cue.
TEST(SubtitleExporterWriters, keepsTheWordsAfterEveryLineBreakInsideATimedLine) {
    struct Case {
        const char* name;
        QString mark;
    };
    // The last row mixes two breaks with blanks around them and still has to give a single blank,
    // so a run of such characters is collapsed and not replaced one by one.
    const Case cases[] = {
        {"CR", u"\r"_s}, {"VT", u"\v"_s}, {"FF", u"\f"_s}, {"NEL", u"\u0085"_s}, {"LS", u"\u2028"_s},
        {"PS", u"\u2029"_s}, {"NUL", QString(QChar(u'\0'))}, {"CR and LS", u" \r\u2028 "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line feed ends each timed line, so the mark in the middle is the only thing under
        // test. It sits in both lines, which shows that the last one is treated like the first.
        const QString timed = u"[00:00:00.000 --> 00:00:02.000] one"_s + c.mark + u"two three\n"_s +
                              u"[00:00:02.000 --> 00:00:04.000] four"_s + c.mark + u"five\n"_s;
        expectTwoCuesInEveryFormat(timed, u"one two three"_s, u"four five"_s);
    }
}

// However a stored line's text is broken (line feeds too, several in a row,
// at the start or end of its text, at the end of the whole text), every word
// of it reaches the line's cue in each subtitle format.
TEST(SubtitleExporterWriters, keepsEveryWordOfATimedLineWhateverLineBreaksItHolds) {
    // The cases come from a shared table. Each has to describe the same two lines, 0-2 s and 2-4
    // s, and the same words, because the helper compares against fixed times.
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        expectTwoCuesInEveryFormat(c.timedText, TimedLineBreaks::kFirstWords, TimedLineBreaks::kSecondWords);
    }
}

// Text that no timed line precedes stays out of the cues, and a line that
// holds times after other words is still a timed line of its own.
TEST(SubtitleExporterWriters, linesOutsideAnyTimedLineStayOutOfTheCues) {
    // The three header lines come before any times and have no cue to join. The byte order mark
    // before the second line must not hide its times. In the last line "note:" is dropped: it goes
    // neither into the cue before it nor into its own.
    const QString timed = u"WEBVTT\n\nheader words\n[00:00:00.000 --> 00:00:02.000] one\n"
                          u"\uFEFF[00:00:02.000 --> 00:00:04.000] two\n"
                          u"note: [00:00:04.000 --> 00:00:06.000] three\n"_s;
    EXPECT_EQ(SubtitleExporter::timestampedSRT(timed, false),
              u"1\n00:00:00,000 --> 00:00:02,000\none\n\n2\n00:00:02,000 --> 00:00:04,000\ntwo\n\n"
              u"3\n00:00:04,000 --> 00:00:06,000\nthree\n\n"_s);
}

// Lines ended by CRLF, or by a lone CR or LS before the next line's times,
// are lines of their own.
TEST(SubtitleExporterWriters, readsTimedLinesEndedByOtherLineBreaks) {
    const QString expected =
        u"1\n00:00:00,000 --> 00:00:02,000\none\n\n2\n00:00:02,000 --> 00:00:04,000\ntwo\n\n"_s;
    // These marks count as blanks inside a line's words, but here times follow them, and that
    // makes them the end of a line. The same mark also closes the text and must not add a third
    // cue.
    for (const QString& end : {u"\r\n"_s, u"\r"_s, u"\u2028"_s, u"\u0085"_s}) {
        SCOPED_TRACE(end.toStdString());
        const QString timed =
            u"[00:00:00.000 --> 00:00:02.000] one"_s + end + u"[00:00:02.000 --> 00:00:04.000] two"_s + end;
        EXPECT_EQ(SubtitleExporter::timestampedSRT(timed, false), expected);
    }
    // A bracket that opens no times is part of the words.
    EXPECT_EQ(SubtitleExporter::timestampedSRT(u"[00:00:00.000 --> 00:00:02.000] one\r[2] two\n"_s, false),
              u"1\n00:00:00,000 --> 00:00:02,000\none [2] two\n\n"_s);
}

TEST(SubtitleExporterWriters, webVttConversionRewritesOnlyEachCuesTimingLine) {
    struct Case {
        const char* name;
        QString srt;
        QString vtt;
    };
    // A timing line is known by its place in the block, first or right after the number, and not
    // by its looks. In the third row the second line of times is therefore words: its commas stay
    // and only the arrow is escaped. Likewise 42 is not taken for the number of a new cue, since
    // no blank line comes before it. Hours may have more than two digits, as in 100:00:00.
    const Case cases[] = {
        {"number and timing kept, markup escaped",
         u"1\n00:00:01,500 --> 00:00:02,000\nFish & <chips>\n\n"_s,
         u"WEBVTT\n\n1\n00:00:01.500 --> 00:00:02.000\nFish &amp; &lt;chips&gt;\n\n"_s},
        {"an arrow in the words cannot end the cue",
         u"1\n00:00:01,000 --> 00:00:02,000\na --> b\n"_s,
         u"WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\na --&gt; b\n"_s},
        {"a whole timing line in the words stays words",
         u"1\n00:00:01,000 --> 00:00:02,000\n00:00:05,000 --> 00:00:06,000\n"_s,
         u"WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\n00:00:05,000 --&gt; 00:00:06,000\n"_s},
        {"a comma time in the words stays as written",
         u"1\n00:00:01,000 --> 00:00:02,000\nAt 00:00:03,250 it starts\n"_s,
         u"WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nAt 00:00:03,250 it starts\n"_s},
        {"a number among the words",
         u"7\n00:00:01,000 --> 00:00:02,000\n42\nand more\n\n8\n100:00:00,000 --> 100:00:01,000\nlate\n"_s,
         u"WEBVTT\n\n7\n00:00:01.000 --> 00:00:02.000\n42\nand more\n\n8\n100:00:00.000 --> 100:00:01.000\nlate\n"_s},
        {"a block without a number", u"00:00:01,000 --> 00:00:02,000\nx\n"_s,
         u"WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nx\n"_s},
        {"nothing", u""_s, u"WEBVTT\n\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text is compared, so the line feeds at the end count as well: an input with
        // one keeps one, an input with two keeps two.
        EXPECT_EQ(SubtitleExporter::convertSRTToWebVTT(c.srt), c.vtt);
    }
}

TEST(SubtitleExporterWriters, escapeWebVttLineLeavesEmptyLinesAndCueNumbersAlone) {
    struct Case {
        QString line;
        QString expected;
    };
    // An ampersand is escaped even where it already starts an entity, so "&amp;" becomes
    // "&amp;amp;" and a line must pass through here only once. The entities made for "<" and ">"
    // must not have their own ampersand escaped again. Signed numbers and direction marks pass
    // unchanged, while a NUL becomes a blank.
    const Case cases[] = {
        {u""_s, u""_s},
        {u"12"_s, u"12"_s},
        {u"+3"_s, u"+3"_s},
        {u"-4"_s, u"-4"_s},
        {u"a<b&c>d"_s, u"a&lt;b&amp;c&gt;d"_s},
        {u"&amp;"_s, u"&amp;amp;"_s},
        {u"x --> y"_s, u"x --&gt; y"_s},
        {u"\u202Eevil\u202C"_s, u"\u202Eevil\u202C"_s},
        {u"a"_s + QChar(u'\0') + u"b"_s, u"a b"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(SubtitleExporter::escapeWebVTTLine(c.line), c.expected);
    }
}
