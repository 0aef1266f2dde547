// The real program records a meeting on a library whose disk fills up while
// both sides speak: their words are transcribed from memory all the same,
// and they reach the note, whether the meeting then stops once the disk has
// room again or the program is killed while it is still full and started
// again after.
#include "MeetingKillDesktop.h"

#include <QRegularExpression>

#include <tuple>

#include <gtest/gtest.h>

using namespace meeting_kill;

namespace {

const QString kRemoteFull = QStringLiteral("After the break we will discuss the new office and the holiday schedule.");
const QString kNearFull = QStringLiteral("I will send the updated report to everyone before the end of the week.");
const QString kWrittenAgain = QStringLiteral("[MeetingCoordinator] Meeting files are written again");
const QString kCommitted = QStringLiteral("[MeetingCoordinator] ✅ Meeting transcription complete");
const QString kDiskFull = QStringLiteral("[MeetingCoordinator] Meeting files cannot be written (disk full)");

// The lines of `after` whose text none of `before` has: what was heard later.
SpokenLines newLines(const SpokenLines& after, const SpokenLines& before) {
    QStringList known;
    for (const ManifestLine& line : before.spoken)
        known.append(line.text);
    SpokenLines added;
    for (const ManifestLine& line : after.spoken) {
        if (!known.contains(line.text))
            added.add(line);
    }
    return added;
}

QString describe(const SpokenLines& spoken) {
    QStringList texts;
    for (const ManifestLine& line : spoken.spoken)
        texts.append((line.fromMicrophone ? QStringLiteral("me: ") : QStringLiteral("others: ")) + line.text);
    return texts.join(u'\n');
}

} // namespace

class MeetingFullDiskEndToEnd : public MeetingDesktopTest {
protected:
    void SetUp() override {
        MeetingDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const auto& [name, text, rate, voice] :
             {std::tuple{QStringLiteral("remote-before.wav"), kRemoteSentence, 44'100, QStringLiteral("en-us")},
              std::tuple{QStringLiteral("remote-full.wav"), kRemoteFull, 44'100, QStringLiteral("en-us")},
              std::tuple{QStringLiteral("near-before.wav"), kNearSentence, 16'000, QStringLiteral("en+f3")},
              std::tuple{QStringLiteral("near-full.wav"), kNearFull, 16'000, QStringLiteral("en+f3")}})
            ASSERT_TRUE(speakInto(clips.file(name), text, rate, voice));
        // The library holds the meeting's tracks for a minute or so before it is filled.
        meeting = std::make_unique<MeetingHome>(*s_desktop, 24);
        ASSERT_TRUE(meeting->isReady()) << "needs PID and mount namespaces with tmpfs (unshare -p -m as root)";
    }
    void TearDown() override { meeting.reset(); }

    std::string everything() { return meeting->allLines().join(u'\n').toStdString(); }

    // Both sides say one sentence each; true once both lines are in the manifest.
    bool bothSidesSay(const QString& remote, const QString& near) {
        player = s_desktop->playRemote(clips.file(remote), meeting->joinsNextStream());
        s_desktop->microphone().play(floatSamples(clips.file(near)));
        return meeting->waitFor([&] {
            const SpokenLines spoken = spokenLines(meeting->manifest());
            return spoken.remote && spoken.near;
        });
    }

    // Whether a line of the program says that the session's reserve holds
    // lines of both sides the manifest could not take.
    bool reserveHoldsBothSides() {
        static const QRegularExpression held(
            QStringLiteral(R"(^\[MeetingStorage\] Reserve of session \S+ holds (\d+) line\(s\) the manifest lacks \((\d+) of the microphone\))"));
        for (const QString& line : meeting->program().lines()) {
            const QRegularExpressionMatch match = held.match(line);
            if (match.hasMatch() && match.captured(2).toInt() >= 1 &&
                match.captured(1).toInt() - match.captured(2).toInt() >= 1)
                return true;
        }
        return false;
    }

    // The program records the call, both sides' first lines reach the
    // manifest, then the library's disk fills and both sides speak again:
    // the program says the disk is full and keeps the lines of both sides
    // in the session's reserve. `before`: what the manifest held at the fill.
    void fillTheDiskWhileBothSidesSpeak(SpokenLines& before) {
        ASSERT_TRUE(meeting->startProgram()) << everything();
        meeting->startCall();
        ASSERT_TRUE(meeting->waitFor([&] {
            return meeting->program().count(kCaptureStarted) > 0 && meeting->program().count(kSystemFirstFrame) > 0;
        })) << everything();
        ASSERT_TRUE(bothSidesSay(QStringLiteral("remote-before.wav"), QStringLiteral("near-before.wav"))) << everything();
        before = spokenLines(meeting->manifest());

        ASSERT_TRUE(meeting->fillLibrary());
        player = s_desktop->playRemote(clips.file(QStringLiteral("remote-full.wav")), meeting->joinsNextStream());
        s_desktop->microphone().play(floatSamples(clips.file(QStringLiteral("near-full.wav"))));
        ASSERT_TRUE(meeting->waitFor([&] {
            return meeting->program().countStartingWith(kDiskFull) > 0 && reserveHoldsBothSides();
        })) << "both sides' lines heard on the full disk\n"
            << everything();
    }

    // Every line the manifest held before the fill, and lines of both sides
    // heard after it, in the one note of the meeting.
    void expectTheNoteHoldsBothSidesOfTheFullDisk(const SpokenLines& before) {
        const SpokenLines after = spokenLines(meeting->manifest());
        const SpokenLines heardOnTheFullDisk = newLines(after, before);
        EXPECT_TRUE(heardOnTheFullDisk.remote && heardOnTheFullDisk.near) << describe(after).toStdString();
        const QJsonArray notes = meeting->notes();
        ASSERT_EQ(notes.size(), 1) << QJsonDocument(notes).toJson().toStdString();
        const QString text = notes.first().toObject().value(QStringLiteral("text")).toString();
        for (const QList<ManifestLine>* lines : {&before.spoken, &heardOnTheFullDisk.spoken}) {
            for (const ManifestLine& line : *lines)
                EXPECT_TRUE(text.contains(line.text)) << line.text.toStdString() << "\nnot in\n" << text.toStdString();
        }
        const std::optional<QString> folder = meeting->sessionFolder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(meeting->journal().value(QStringLiteral("lifecycle")).toString(), QStringLiteral("messageCommitted"));
        EXPECT_FALSE(QFileInfo::exists(*folder + QStringLiteral("/live-transcript.reserve")));
    }

    TempDir clips;
    std::unique_ptr<MeetingHome> meeting;
    std::unique_ptr<QProcess> player;
};

// The disk has room again before the meeting ends: the note made at the
// stop holds what both sides said while it was full.
TEST_F(MeetingFullDiskEndToEnd, aMeetingWhoseDiskFilledKeepsBothSidesWordsInItsNote) {
    SpokenLines before;
    ASSERT_NO_FATAL_FAILURE(fillTheDiskWhileBothSidesSpeak(before));
    meeting->freeLibrary();
    ASSERT_TRUE(meeting->waitFor([&] { return meeting->program().count(kWrittenAgain) > 0; })) << everything();
    meeting->leaveMeeting();
    ASSERT_TRUE(meeting->waitFor([&] { return meeting->program().countStartingWith(kCommitted) > 0; }))
        << everything();
    expectTheNoteHoldsBothSidesOfTheFullDisk(before);
}

// Killed while the disk is still full: the lines shown since it filled were
// never in the manifest, and the next start, with room again, brings them
// back into the note.
TEST_F(MeetingFullDiskEndToEnd, aMeetingKilledOnAFullDiskComesBackWithTheLinesItShowedThere) {
    SpokenLines before;
    ASSERT_NO_FATAL_FAILURE(fillTheDiskWhileBothSidesSpeak(before));
    meeting->killProgram();
    const SpokenLines atTheKill = spokenLines(meeting->manifest());
    ASSERT_TRUE(newLines(atTheKill, before).spoken.isEmpty()) << "the full disk took a line: " << describe(atTheKill).toStdString();

    meeting->freeLibrary();
    meeting->endCall();
    ASSERT_TRUE(meeting->startProgram()) << everything();
    ASSERT_TRUE(meeting->waitFor([&] {
        return meeting->program().count(kStartupComplete) > 0 &&
               meeting->journal().value(QStringLiteral("lifecycle")).toString() == QStringLiteral("messageCommitted");
    })) << everything();
    EXPECT_EQ(meeting->program().countStartingWith(QStringLiteral("[MeetingStorage] Restored ")), 1) << everything();
    expectTheNoteHoldsBothSidesOfTheFullDisk(before);
}
