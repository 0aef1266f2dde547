// The real program records a call on a private desktop and sound server,
// as a user with automatic recording has it: its start cue sounds on the
// default output right after the capture starts, the far side says a
// sentence a few seconds later, and the call ends (with the end cue). The
// sound server's monitor carries the program's own cues; with the chime
// heard ahead of it, the live analyser made an "Others" line of a few short
// made-up words of the sentence ("you do when you", "the you who do"), run
// after run. The capture records each other application's stream instead of
// the monitor, so the cue never reaches the far side's track: its line is
// the sentence as PocketSphinx hears espeak-ng's voice, poorly but whole
// ("the real eager to use look what really got it is ready for real you",
// or "oh the cute as a wannabe want you to be for real you": which words
// come out shifts with where the capture's chunks fall).
#include "../meetingkill/MeetingKillDesktop.h"

#include "support/RequiredTools.h"

#include <gtest/gtest.h>

#include <time.h>

using namespace meeting_kill;

namespace meeting_own_cues_e2e {
namespace {

const QString kRemoteSentence = QStringLiteral("The remote speaker says the quarterly budget is ready for review.");
const QString kEachOtherStream = QStringLiteral("[SystemAudio] system stream started sink=out ");
const QString kEachOtherStreamMode = QStringLiteral("other_side=each_other_stream");
// The far side waits this long after the start cue, in meeting time.
constexpr double kFarSideFrom = 3.0;
// The sentence has eleven words. Every clean hearing gave twelve to fifteen;
// after the chime the analyser gave four, and lost the rest of the sentence.
constexpr qsizetype kWholeSentenceWords = 8;

double monotonicNow() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString describe(const QList<ManifestLine>& lines) {
    QStringList out;
    for (const ManifestLine& line : lines)
        out.append(QStringLiteral("%1 %2-%3 %4")
                       .arg(line.fromMicrophone ? QStringLiteral("me") : QStringLiteral("others"))
                       .arg(line.start, 0, 'f', 2)
                       .arg(line.end, 0, 'f', 2)
                       .arg(line.text));
    return out.join(u'\n');
}

QList<ManifestLine> othersLines(const QJsonObject& manifest) {
    QList<ManifestLine> lines;
    for (const ManifestLine& line : manifestLines(manifest)) {
        if (!line.fromMicrophone && holdsWord(line.text))
            lines.append(line);
    }
    return lines;
}

} // namespace

TEST(MeetingOwnCuesEndToEnd, theFarSideIsHeardWithoutTheProgramsStartCue) {
    REQUIRE_NOTHING_MISSING(missingForMeetings());
    MeetingDesktop desktop;
    ASSERT_TRUE(desktop.windowManagerReady());
    TempDir clips;
    const QString remote = clips.file(QStringLiteral("remote.wav"));
    ASSERT_TRUE(speakInto(remote, kRemoteSentence, 44'100, QStringLiteral("en-us")));
    const double remoteSeconds = double(floatSamples(remote).size()) / 44'100;
    ASSERT_GT(remoteSeconds, 1.0);
    MeetingHome meeting(desktop);
    ASSERT_TRUE(meeting.isReady()) << "no process space of the test's own (unshare, nsenter)";
    const auto log = [&] { return meeting.allLines().join(u'\n').toStdString(); };

    ASSERT_TRUE(meeting.startProgram()) << log();
    meeting.startCall();
    double captureStarted = 0;
    ASSERT_TRUE(meeting.waitFor([&] {
        if (captureStarted == 0 && meeting.program().count(kCaptureStarted) > 0)
            captureStarted = monotonicNow();
        return captureStarted > 0 && meeting.program().count(kSystemFirstFrame) > 0;
    })) << log();
    // The start cue sounds on the recorded output; the capture records the
    // other applications' streams there, not the output's mix.
    ASSERT_TRUE(meeting.waitFor([&] {
        for (const QString& line : meeting.allLines()) {
            if (line.contains(kEachOtherStream) && line.contains(kEachOtherStreamMode))
                return true;
        }
        return false;
    })) << log();

    ASSERT_TRUE(meeting.waitFor([&] { return monotonicNow() >= captureStarted + kFarSideFrom; })) << log();
    const double farSideAt = monotonicNow() - captureStarted;
    const std::unique_ptr<QProcess> player = desktop.playRemote(remote, meeting.joinsNextStream());
    ASSERT_TRUE(meeting.waitFor([&] { return !othersLines(meeting.manifest()).isEmpty(); }))
        << log() << "\n" << describe(manifestLines(meeting.manifest())).toStdString();
    ASSERT_TRUE(meeting.waitFor([&] { return player->state() == QProcess::NotRunning; }));

    meeting.leaveMeeting();
    ASSERT_TRUE(meeting.waitFor([&] {
        return meeting.program().countStartingWith(kStopping) > 0 &&
               meeting.journal().value(QStringLiteral("lifecycle")).toString() == QStringLiteral("messageCommitted");
    })) << log();

    // Every line of the far side lies within its sentence (the capture start
    // was seen a little after it happened, and the sentence is heard a
    // little after it was played); none where the cues sounded.
    const QList<ManifestLine> others = othersLines(meeting.manifest());
    SCOPED_TRACE(describe(manifestLines(meeting.manifest())).toStdString());
    ASSERT_FALSE(others.isEmpty());
    qsizetype words = 0;
    for (const ManifestLine& line : others) {
        EXPECT_GT(line.end, farSideAt - 0.5) << line.text.toStdString();
        EXPECT_LT(line.start, farSideAt + remoteSeconds + 1.0) << line.text.toStdString();
        words += line.text.split(u' ', Qt::SkipEmptyParts).size();
    }
    EXPECT_GE(words, kWholeSentenceWords);
}

} // namespace meeting_own_cues_e2e
