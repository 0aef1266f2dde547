// The speaker parts in the order an identification run calls them, over the
// audio of a two-voice dialogue whose voices each speak over a quiet tone
// of their own: the real normaliser, the diarizer on the toy speaker model
// (which hears the tones as two speakers), the segment cut, the requested
// count, the clean turns, and the alignment with what PocketSphinx heard of
// the same audio.
#include "DialogueTranscripts.h"
#include "RealTranscriptChecks.h"
#include "SpeakerDialogue.h"

#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "speakers/DiarizationAudio.h"
#include "speakers/alignment/SpeakerTurnAlignment.h"
#include "speakers/alignment/SpeakerTurnSanitizing.h"
#include "speakers/alignment/TimestampedLineParsing.h"
#include "speakers/engine/Nemotron3Config.h"
#include "speakers/engine/Nemotron3Diarizer.h"
#include "speakers/engine/Nemotron3Models.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// How far a turn's edge may lie from where its voice starts or stops: the
// toy model decides per 80 ms encoder frame, and the mel window reaches a
// little to either side.
constexpr double kTurnEdgeTolerance = 0.2;
constexpr double kPipelineRecogniserSlack = 0.45;
static_assert(2 * kPipelineRecogniserSlack < SpeakerDialogue::kGapSeconds);

} // namespace

TEST(SpeakerPipelineEndToEnd, theDiarizedTurnsSplitTheRecognisedWordsByVoice) {
    REQUIRE_TOOLS(u"espeak-ng"_s, u"sox"_s);
    const TempDir folder;
    SpeakerDialogue::Dialogue dialogue;
    ASSERT_TRUE(SpeakerDialogue::make(folder.path(), true, dialogue));

    LinuxFileOps files;
    PrivateTemporaryFolders temporaryFolders(files, folder.file(u"private"_s));
    FakeVolumeCapacity capacity;
    FakeClock clock;
    NormalizedAudioSource normalizer(FfmpegMediaDecoder::shared(), files, temporaryFolders, capacity, clock);
    DiarizationAudioMaterializer materializer(FfmpegMediaDecoder::shared(), normalizer);
    const DiarizationAudio audio = runTask(materializer.materializeAudio(dialogue.path, 16'000));
    EXPECT_EQ(audio.source->sampleCount(), qint64(std::llround(dialogue.seconds * SpeakerDialogue::kRate)));

    const Nemotron3Config config = *Nemotron3Config::preset(u"c128-split-w8a8"_s);
    ToySpeakerModelRuntime runtime;
    const QString modelFolder = writeToySpeakerModel(folder.file(u"models"_s));
    Nemotron3Diarizer diarizer(config, Nemotron3Models::load(config, runtime,
                                                             QDir(modelFolder).filePath(config.modelFileName),
                                                             modelFolder, SpeakerComputeUnits::all));
    QList<double> progress;
    const Nemotron3SpeakerDetection::Activity activity = Nemotron3SpeakerDetection::collectActivity(
        diarizer, *audio.source, [&progress](double fraction) { progress.append(fraction); });
    releaseDiarizationAudio(audio, dialogue.path);
    EXPECT_TRUE(QDir(folder.file(u"private/Murmurscribe-NormalizedAudio-v1"_s))
                    .entryList(QDir::Files | QDir::Hidden | QDir::System)
                    .isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_NEAR(double(activity.frameCount) * 0.01, dialogue.seconds, 0.1);

    const Nemotron3SpeakerDetection::CountResolution resolved =
        Nemotron3SpeakerDetection::resolveSpeakerCount(activity, 2, false);
    EXPECT_EQ(resolved.note, u"requested 2 = found 2"_s);
    EXPECT_EQ(resolved.outcome, Nemotron3SpeakerDetection::CountOutcome::unchanged);
    EXPECT_EQ(resolved.segments, Nemotron3SpeakerDetection::segments(activity));

    // One turn per stretch of speech, of its voice, beginning and ending
    // where the voice does.
    const QList<SpeakerTurn> turns =
        sanitizeSpeakerTurns(speakerSegmentRecords(resolved.segments), double(activity.frameCount) * 0.01);
    ASSERT_EQ(turns.size(), dialogue.stretches.size());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(turns[i].speakerId, dialogue.stretches[i].speakerId);
        EXPECT_NEAR(turns[i].startTime, dialogue.stretches[i].start, kTurnEdgeTolerance);
        EXPECT_NEAR(turns[i].endTime, dialogue.stretches[i].end, kTurnEdgeTolerance);
    }

    const QString timedText = DialogueTranscripts::pocketSphinxTimedText(dialogue.path);
    SCOPED_TRACE(timedText.toStdString());
    const QList<TimedText> lines = parseTimestampedLines(timedText);
    ASSERT_FALSE(lines.isEmpty()) << "PocketSphinx heard nothing";
    const QList<DiarizationManagerAlignedSegment> pieces = alignTranscriptToTurns(timedText, turns, false, {});
    RealTranscriptChecks::expectPiecesCoverTheirLines(lines, pieces);
    RealTranscriptChecks::expectSpeakersOfTheCoveringTurns(pieces, turns);
    RealTranscriptChecks::expectWordsOfEachVoiceGoToIt(pieces, dialogue, kPipelineRecogniserSlack);
}
