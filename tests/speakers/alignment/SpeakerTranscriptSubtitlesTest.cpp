/*
 * Pins the WebVTT text written from speaker pieces. Labels come from the turns and the user's
 * names, and each cue carries its speaker in a voice tag. A broad sample is compared with a stored
 * golden file, while the small cases spell out their text in place. The last argument of
 * formatSpeakerTranscript decides whether cues are sorted by time or stay in the order of the
 * pieces.
 */
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"

#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The speaker fills both the shown and the original field, so the label cannot depend on which of
// the two is read.
DiarizationManagerAlignedSegment subtitlePiece(qint64 id, std::optional<QString> speaker, const QString& text,
                                               double start, double end) {
    return DiarizationManagerAlignedSegment{id, speaker, speaker, u"aligned2:%1"_s.arg(id), text, start, end};
}

QString speakerSubtitleGoldenPath(const char* name) {
    // The directory macro is joined to the next literal by the compiler, so it must expand to a
    // string literal itself.
    return QStringLiteral(MURMUR_SPEAKERS_ALIGNMENT_TEST_DIR "/golden/") + QString::fromUtf8(name);
}

} // namespace

// Names that look like markup, a name broken over lines, a speaker numbered
// by time (stored second), the local user and an unknown speaker, markup in
// the words, a piece too long for one cue and one shorter than a second.
TEST(SpeakerTranscriptSubtitles, writesOneVoiceTagPerCueWithEscapedNames) {
    // S2 is stored first but S1 starts at 0, so S1, who has no name below, has to appear as
    // "Speaker 1".
    const QList<SpeakerTurn> turns{{QUuid::createUuid(), u"S2"_s, 9, 20},
                                   {QUuid::createUuid(), u"S1"_s, 0, 9},
                                   {QUuid::createUuid(), u"S3"_s, 20, 30},
                                   {QUuid::createUuid(), u"S4"_s, 30, 40}};
    // A name ends up inside a tag, so `</v>` in it would close the voice early, and a line break
    // would split the cue text.
    const QMap<QString, QString> names{{u"S4"_s, u"<Ann> & <Bob>"_s},
                                       {u"S2"_s, u"Eve</v><v Mallory>"_s},
                                       {u"S3"_s, u"Dr. Jo\nSmith\r\nJr."_s}};
    const QList<DiarizationManagerAlignedSegment> pieces{
        subtitlePiece(0, u"S1"_s, u"Hello, and welcome to the meeting."_s, 0.5, 2.75),
        subtitlePiece(1, u"S2"_s,
                      u"Thanks. Today we look at the budget for the next quarter, the hiring plan and the "
                      "office move that everyone keeps asking about."_s,
                      9, 19.5),
        subtitlePiece(2, u"S3"_s, u"Use <b> tags & \"-->\" arrows?"_s, 20, 20.25),
        subtitlePiece(3, u"S4"_s, u"Ann and Bob speak as one."_s, 21, 22),
        subtitlePiece(4, u"__mq_me"_s, u"That was me."_s, 3723.5, 3725),
        subtitlePiece(5, std::nullopt, u"Nobody knows who said this."_s, 3726, 3727),
    };
    const QString expected = QString::fromUtf8(readFileBytes(speakerSubtitleGoldenPath("speaker-transcript.vtt")));
    // Stops here when the golden text is empty, before the output is compared with nothing.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(formatSpeakerTranscript(pieces, turns, names, false), expected);
}

TEST(SpeakerTranscriptSubtitles, noPiecesGiveNoDocumentAndPiecesWithoutWordsABareHeader) {
    // QString() equals an empty string as well, so this pins that there is no text, not that the
    // string is null.
    EXPECT_EQ(formatSpeakerTranscript({}, {}, std::nullopt, false), QString());
    EXPECT_EQ(formatSpeakerTranscript({subtitlePiece(0, u"S1"_s, u"  \n "_s, 0, 1)}, {}, std::nullopt, false),
              u"WEBVTT\n\n"_s);
}

// A meeting's tracks interleave: its cues are written in time order, each
// with the label of the piece it came from.
TEST(SpeakerTranscriptSubtitles, aMeetingsCuesComeInTimeOrder) {
    const QList<DiarizationManagerAlignedSegment> pieces{subtitlePiece(0, u"__mq_me"_s, u"Mine later."_s, 5, 6),
                                                         subtitlePiece(1, u"S1"_s, u"Theirs first."_s, 1, 2)};
    const QList<SpeakerTurn> turns{{QUuid::createUuid(), u"S1"_s, 1, 2}};
    // With true, the piece from 1 s comes before the one from 5 s, although it is second in the
    // list.
    EXPECT_EQ(formatSpeakerTranscript(pieces, turns, std::nullopt, true),
              u"WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker 1>Theirs first.</v>\n\n"
              "00:00:05.000 --> 00:00:06.000\n<v Me>Mine later.</v>\n"_s);
    // With false, the same pieces keep their given order, so the cue times run backwards.
    EXPECT_EQ(formatSpeakerTranscript(pieces, turns, std::nullopt, false),
              u"WEBVTT\n\n00:00:05.000 --> 00:00:06.000\n<v Me>Mine later.</v>\n\n"
              "00:00:01.000 --> 00:00:02.000\n<v Speaker 1>Theirs first.</v>\n"_s);
}
