// Speaker alignment over what real recognisers make of a two-voice dialogue
// spoken by espeak-ng at test time: the system speech engine over
// PocketSphinx, and the Virevid library over a random-weight model. The
// turns are placed at the voice changes, known from how the dialogue was
// put together. Recognised words are never asserted, only what must hold
// whatever was heard.
#include "DialogueTranscripts.h"
#include "RealTranscriptChecks.h"
#include "SpeakerDialogue.h"

#include "library/record/SpeakerLabelOverride.h"
#include "speakers/alignment/SpeakerLabelOverrides.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"
#include "speakers/alignment/SpeakerTurnAlignment.h"
#include "speakers/alignment/TimestampedLineParsing.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Names that must be escaped in a voice tag, and one over two lines.
const QMap<QString, QString> kDialogueNames{{u"S1"_s, u"Ann <A&B> Lee"_s}, {u"S2"_s, u"Bob\nStone"_s}};

// A recogniser's word edges lie this close to the sound, and the pauses
// between voices are more than twice as long.
constexpr double kRecogniserSlack = 0.45;
static_assert(2 * kRecogniserSlack < SpeakerDialogue::kGapSeconds);

class SpeakerRealTranscript : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOLS(u"espeak-ng"_s, u"sox"_s); }

    void makeDialogue(double gapSeconds = SpeakerDialogue::kGapSeconds) {
        ASSERT_TRUE(SpeakerDialogue::make(folder.path(), false, dialogue, gapSeconds));
        turns = dialogue.turnsAtVoiceChanges();
    }

    // The checks every recogniser's output must pass once aligned with the
    // turns, its corrections applied, labelled and written as WebVTT.
    void expectAlignedThroughTheSpeakerView(const QString& timedText) {
        const QList<TimedText> lines = parseTimestampedLines(timedText);
        ASSERT_FALSE(lines.isEmpty()) << "the recogniser heard nothing";
        const QList<DiarizationManagerAlignedSegment> pieces =
            alignTranscriptToTurns(timedText, turns, false, std::nullopt);
        RealTranscriptChecks::expectPiecesCoverTheirLines(lines, pieces);
        RealTranscriptChecks::expectSpeakersOfTheCoveringTurns(pieces, turns);
        EXPECT_EQ(alignTranscriptToTurns(timedText, turns, false, std::nullopt), pieces);

        // A correction moves the last piece to the other voice, stored with
        // its times 1 ms off as a rebuilt timeline may leave them.
        const DiarizationManagerAlignedSegment& moved = pieces.back();
        const QString other = moved.speakerId == u"S1"_s ? u"S2"_s : u"S1"_s;
        QStringList parts = moved.projectionKey.split(u':');
        ASSERT_EQ(parts.size(), 4);
        QStringList source = parts[3].split(u'-');
        source[1] = QString::number(source[1].toLongLong() + 1);
        parts[3] = source.join(u'-');
        const QList<SpeakerLabelOverride> overrides{{parts.join(u':'), other}};
        const QList<DiarizationManagerAlignedSegment> corrected = applySpeakerLabelOverrides(pieces, overrides);
        ASSERT_EQ(corrected.size(), pieces.size());
        // Lines a recogniser repeats with the same times share their keys,
        // and so the correction.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            DiarizationManagerAlignedSegment expected = pieces[i];
            if (expected.projectionKey == moved.projectionKey)
                expected.speakerId = other;
            EXPECT_EQ(corrected[i], expected);
        }

        const QHash<QString, int> numbering = speakerNumbering(turns);
        EXPECT_EQ(numbering, (QHash<QString, int>{{u"S1"_s, 1}, {u"S2"_s, 2}}));
        const QList<DiarizationManagerSpeakerBlock> blocks = mergeAdjacentSpeakerBlocks(corrected);
        qsizetype inBlocks = 0;
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            inBlocks += blocks[b].segments.size();
            if (b > 0) {
                EXPECT_NE(blocks[b].speakerId, blocks[b - 1].speakerId);
            }
        }
        EXPECT_EQ(inBlocks, corrected.size());

        const QString document = formatSpeakerTranscript(corrected, turns, kDialogueNames, false);
        const auto shows = [&corrected](const QString& speakerId) {
            return std::any_of(corrected.cbegin(), corrected.cend(),
                               [&speakerId](const auto& piece) { return piece.speakerId == speakerId; });
        };
        EXPECT_EQ(document.contains(u"\n<v Ann &lt;A&amp;B&gt; Lee>"_s), shows(u"S1"_s));
        EXPECT_EQ(document.contains(u"\n<v Bob Stone>"_s), shows(u"S2"_s));
        RealTranscriptChecks::expectWebVttCarriesThePieces(
            document, corrected, [&numbering](const DiarizationManagerAlignedSegment& piece) {
                return speakerDisplayLabel(piece.speakerId, numbering, kDialogueNames).replace(u'\n', u' ');
            });
    }

    TempDir folder;
    SpeakerDialogue::Dialogue dialogue;
    QList<SpeakerTurn> turns;
};

} // namespace

TEST_F(SpeakerRealTranscript, pocketSphinxWordsGoToTheVoiceThatSpokeThem) {
    ASSERT_NO_FATAL_FAILURE(makeDialogue());
    const QString timedText = DialogueTranscripts::pocketSphinxTimedText(dialogue.path);
    SCOPED_TRACE(timedText.toStdString());
    expectAlignedThroughTheSpeakerView(timedText);
    RealTranscriptChecks::expectWordsOfEachVoiceGoToIt(
        alignTranscriptToTurns(timedText, turns, false, std::nullopt), dialogue, kRecogniserSlack);
}

// The library's segments with random weights fall anywhere in the audio and
// say anything; what the turns decide of them must hold all the same: a
// line too short in characters to be cut goes whole to the turn that covers
// most of it, a line of no length to the turn whose middle is nearest, and
// lines with the same times share their key and their correction.
TEST_F(SpeakerRealTranscript, virevidLinesGoToTheTurnsThatCoverThem) {
    if (!DialogueTranscripts::kHaveVirevid)
        GTEST_SKIP() << "this build has no Virevid library";
    ASSERT_NO_FATAL_FAILURE(makeDialogue());
    const QString timedText =
        DialogueTranscripts::virevidTimedText(folder.path(), SpeechFixtures::wavSamples(dialogue.path));
    SCOPED_TRACE(timedText.toStdString());
    expectAlignedThroughTheSpeakerView(timedText);
}

// Voices that follow each other with hardly a pause run into one line of
// the recogniser's; the line is cut at every voice change the turns place
// inside it, and each piece is timed from one change to the next. Which
// words fall on either side of a cut is the cut's proportional guess
// snapped to a space, so it is not asserted.
TEST_F(SpeakerRealTranscript, aPocketSphinxLineAcrossVoiceChangesIsCutAtEachChange) {
    ASSERT_NO_FATAL_FAILURE(makeDialogue(0.1));
    const QString timedText = DialogueTranscripts::pocketSphinxTimedText(dialogue.path);
    SCOPED_TRACE(timedText.toStdString());
    expectAlignedThroughTheSpeakerView(timedText);

    const QList<TimedText> lines = parseTimestampedLines(timedText);
    const QList<QList<DiarizationManagerAlignedSegment>> byLine =
        RealTranscriptChecks::piecesByLine(alignTranscriptToTurns(timedText, turns, false, std::nullopt));
    ASSERT_EQ(byLine.size(), lines.size());
    int cutChanges = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QList<double> inside;
        for (const double change : dialogue.changes()) {
            // Cuts keep 0.8 s from either end of a line.
            if (lines[i].startTime + 0.8 < change && change < lines[i].endTime - 0.8)
                inside.append(change);
        }
        ASSERT_EQ(byLine[i].size(), inside.size() + 1);
        for (qsizetype k = 0; k < inside.size(); ++k) {
            EXPECT_DOUBLE_EQ(byLine[i][k].endTime, inside[k]);
            EXPECT_DOUBLE_EQ(byLine[i][k + 1].startTime, inside[k]);
            EXPECT_NE(byLine[i][k].speakerId, byLine[i][k + 1].speakerId);
        }
        cutChanges += int(inside.size());
    }
    EXPECT_GT(cutChanges, 0) << "no line ran across a voice change";
}
