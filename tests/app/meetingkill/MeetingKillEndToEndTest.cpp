// The real program records a meeting over a private sound server, is killed
// with SIGKILL at one moment of it, and is started again: the next start
// makes one note of the meeting with every line that was on disk at the
// kill, both sides' audio, the meeting's Markdown copy, a word on the note
// where its text stops short of its audio, and nothing left in the cache.
#include "MeetingKillDesktop.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace meeting_kill;

namespace {

const QString kPlaceholder = QStringLiteral("(Recovered) No transcript available");
const QString kStopsAt = QStringLiteral("(Recovered) The transcript stops at ");

// The session length the capture's last checkpoint journaled; 0 before one.
double checkpointedSeconds(const QJsonObject& journal) {
    return journal.value(QStringLiteral("systemTrack"))
        .toObject()
        .value(QStringLiteral("captureReceipt"))
        .toObject()
        .value(QStringLiteral("transport"))
        .toObject()
        .value(QStringLiteral("sessionDurationAtCheckpointSeconds"))
        .toDouble();
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

} // namespace

class MeetingKillEndToEnd : public MeetingDesktopTest {
protected:
    void SetUp() override {
        MeetingDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(speakInto(clips.file(QStringLiteral("remote.wav")), kRemoteSentence, 44'100, QStringLiteral("en-us")));
        ASSERT_TRUE(speakInto(clips.file(QStringLiteral("near.wav")), kNearSentence, 16'000, QStringLiteral("en+f3")));
        nearSamples = floatSamples(clips.file(QStringLiteral("near.wav")));
        ASSERT_GT(nearSamples.size(), 16'000u);
        meeting = std::make_unique<MeetingHome>(*s_desktop);
        ASSERT_TRUE(meeting->isReady()) << "no process space of the test's own (unshare, nsenter)";
    }
    void TearDown() override { meeting.reset(); }

    // The program starts, the call begins, and the program records it.
    void recordTheCall() {
        ASSERT_TRUE(meeting->startProgram()) << meeting->allLines().join(u'\n').toStdString();
        meeting->startCall();
        ASSERT_TRUE(meeting->waitFor([&] {
            return meeting->program().count(kCaptureStarted) > 0 && meeting->program().count(kSystemFirstFrame) > 0;
        })) << meeting->allLines().join(u'\n').toStdString();
    }

    // Both sides say their sentence; true once each side's line is on disk.
    bool bothSidesSpeak() {
        player = s_desktop->playRemote(clips.file(QStringLiteral("remote.wav")), meeting->joinsNextStream());
        s_desktop->microphone().play(nearSamples);
        return meeting->waitFor([&] {
            const SpokenLines lines = spokenLines(meeting->manifest());
            return lines.remote && lines.near;
        });
    }

    // The killed meeting's call is over before the program starts again, and
    // the next start has recovered what there was.
    void startAgainAfterTheCall() {
        meeting->endCall();
        ASSERT_TRUE(meeting->startProgram()) << meeting->allLines().join(u'\n').toStdString();
        ASSERT_TRUE(meeting->waitFor([&] {
            return meeting->program().count(kStartupComplete) > 0 &&
                   meeting->journal().value(QStringLiteral("lifecycle")).toString() == QStringLiteral("messageCommitted");
        })) << meeting->allLines().join(u'\n').toStdString();
    }

    // One note of the meeting holding every line that was on disk at the
    // kill, and nothing of the meeting left in the cache.
    QJsonObject expectOneNoteWithEveryLine(const SpokenLines& persisted) {
        const QJsonArray notes = meeting->notes();
        EXPECT_EQ(notes.size(), 1) << QJsonDocument(notes).toJson().toStdString();
        if (notes.size() != 1)
            return {};
        const QJsonObject note = notes.first().toObject();
        const QJsonObject journal = meeting->journal();
        EXPECT_EQ(note.value(QStringLiteral("id")).toString(), journal.value(QStringLiteral("messageID")).toString());
        EXPECT_EQ(note.value(QStringLiteral("sourceType")).toString(), QStringLiteral("meeting"));
        const QString text = note.value(QStringLiteral("text")).toString();
        for (const ManifestLine& line : persisted.spoken)
            EXPECT_TRUE(text.contains(line.text)) << line.text.toStdString() << "\nnot in\n" << text.toStdString();
        if (!persisted.spoken.isEmpty()) {
            EXPECT_FALSE(text.startsWith(kPlaceholder)) << text.toStdString();
        }
        EXPECT_EQ(meeting->meetingCacheLeftovers(), QStringList());
        return note;
    }

    // Paths under the home never reach the log.
    void expectNoHomePathLogged() {
        for (const QString& line : meeting->allLines())
            EXPECT_FALSE(line.contains(meeting->home().home.path())) << line.toStdString();
    }

    TempDir clips;
    std::vector<float> nearSamples;
    std::unique_ptr<MeetingHome> meeting;
    std::unique_ptr<QProcess> player;
};

// Killed while recording, after both sides' lines were saved and the meeting
// went on in silence long past them.
TEST_F(MeetingKillEndToEnd, aMeetingKilledWhileRecordingComesBackWholeWithBothSidesAndSaysWhereItsTextStops) {
    recordTheCall();
    ASSERT_TRUE(bothSidesSpeak()) << meeting->allLines().join(u'\n').toStdString();
    // The capture's checkpoint shows the recording 11 s past the last line:
    // more than the tolerance a recovered meeting's text may fall short by.
    ASSERT_TRUE(meeting->waitFor([&] {
        return checkpointedSeconds(meeting->journal()) > spokenLines(meeting->manifest()).lastEnd + 11;
    })) << meeting->allLines().join(u'\n').toStdString();
    meeting->killProgram();
    const SpokenLines persisted = spokenLines(meeting->manifest());
    const std::optional<QString> folder = meeting->sessionFolder();
    ASSERT_TRUE(folder);

    startAgainAfterTheCall();
    // Both tracks were readable, so both are mixed once the note stands.
    ASSERT_TRUE(meeting->waitFor([&] { return meeting->program().countStartingWith(kMixed) > 0; }))
        << meeting->allLines().join(u'\n').toStdString();

    const QJsonObject note = expectOneNoteWithEveryLine(persisted);
    const QString text = note.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.contains(kStopsAt)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("] Me: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("] Others: "))) << text.toStdString();

    // The note plays the far side's track; beside it both sides mixed.
    const QString audio = QUrl(note.value(QStringLiteral("audioFileURLString")).toString()).toLocalFile();
    EXPECT_EQ(QFileInfo(audio).absolutePath(), *folder);
    EXPECT_TRUE(QFileInfo::exists(audio)) << audio.toStdString();
    const QJsonObject journal = meeting->journal();
    const double microphoneSeconds =
        journal.value(QStringLiteral("microphoneTrack")).toObject().value(QStringLiteral("duration")).toDouble();
    const double systemSeconds =
        journal.value(QStringLiteral("systemTrack")).toObject().value(QStringLiteral("duration")).toDouble();
    ASSERT_GT(microphoneSeconds, persisted.lastEnd);
    const std::optional<double> combined = probedSeconds(*folder + QStringLiteral("/combined.m4a"));
    ASSERT_TRUE(combined);
    EXPECT_GE(*combined, std::max(systemSeconds, microphoneSeconds) - 0.5);

    // The Markdown copy a finished meeting has, with the saved lines.
    const QString markdown = QString::fromUtf8(readBytes(*folder + QStringLiteral("/transcript.md")));
    for (const ManifestLine& line : persisted.spoken)
        EXPECT_TRUE(markdown.contains(line.text)) << line.text.toStdString();
    // Every file of the meeting is the user's alone.
    for (const QFileInfo& file : QDir(*folder).entryInfoList(QDir::Files))
        EXPECT_EQ(modeOf(file.absoluteFilePath()), 0600u) << file.fileName().toStdString();
    expectNoHomePathLogged();

    // A second start changes nothing.
    const QByteArray index = readBytes(meeting->home().indexFile());
    const QByteArray manifest = readBytes(*folder + QStringLiteral("/manifest.json"));
    const QByteArray journalBytes = readBytes(*folder + QStringLiteral("/session.json"));
    meeting->killProgram();
    ASSERT_TRUE(meeting->startProgram());
    ASSERT_TRUE(meeting->waitFor([&] { return meeting->program().count(kStartupComplete) > 0; }));
    EXPECT_EQ(meeting->program().countStartingWith(kRecovered), 0);
    EXPECT_EQ(readBytes(meeting->home().indexFile()), index);
    EXPECT_EQ(readBytes(*folder + QStringLiteral("/manifest.json")), manifest);
    EXPECT_EQ(readBytes(*folder + QStringLiteral("/session.json")), journalBytes);
}

// Killed as the stop begins, with the lines of both sides on disk: wherever
// the stop got to, the next start leaves one note holding them.
TEST_F(MeetingKillEndToEnd, aMeetingKilledAsItStopsComesBackOnceWithItsLines) {
    recordTheCall();
    ASSERT_TRUE(bothSidesSpeak()) << meeting->allLines().join(u'\n').toStdString();
    meeting->leaveMeeting();
    ASSERT_TRUE(meeting->waitFor([&] { return meeting->program().countStartingWith(kStopping) > 0; }))
        << meeting->allLines().join(u'\n').toStdString();
    meeting->killProgram();
    const SpokenLines persisted = spokenLines(meeting->manifest());
    ASSERT_TRUE(persisted.remote && persisted.near);
    // A kill while the stop transcribed a tail leaves the window it was
    // reading; the spool of a meeting killed earlier may still be there too.
    const QStringList cache = meeting->meetingCacheFolders();
    ASSERT_TRUE(QDir().mkpath(cache[0] + QStringLiteral("/0F1E2D3C-0000-4000-8000-000000000001")));
    ASSERT_TRUE(QDir().mkpath(cache[1]));
    QFile window(cache[1] + QStringLiteral("/chunk-0F1E2D3C-0000-4000-8000-000000000002.wav"));
    ASSERT_TRUE(window.open(QIODevice::WriteOnly));
    window.write(QByteArray(1024, '\0'));
    window.close();

    startAgainAfterTheCall();

    expectOneNoteWithEveryLine(persisted);
    expectNoHomePathLogged();
}

// Killed the moment its capture runs, before anything was said: the session
// still becomes one note, a failed one, whatever reached its tracks.
TEST_F(MeetingKillEndToEnd, aMeetingKilledAsItsCaptureStartsLeavesOneNote) {
    ASSERT_TRUE(meeting->startProgram()) << meeting->allLines().join(u'\n').toStdString();
    meeting->startCall();
    ASSERT_TRUE(meeting->waitFor([&] { return meeting->program().count(kCaptureStarted) > 0; }))
        << meeting->allLines().join(u'\n').toStdString();
    meeting->killProgram();

    startAgainAfterTheCall();

    const QJsonObject note = expectOneNoteWithEveryLine({});
    EXPECT_EQ(note.value(QStringLiteral("transcriptionStatus")).toString(), QStringLiteral("failed"))
        << QJsonDocument(note).toJson().toStdString();
    expectNoHomePathLogged();
}
