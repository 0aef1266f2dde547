#include "VideoEditQuitNote.h"

#include "app/OpenEditDraftRecovery.h"
#include "core/LinuxFileOps.h"
#include "core/OpenEditDraftFile.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "support/HangBound.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kWatchdogLine = u"[Watchdog] ⚠️ Forcing exit due to blocked main thread!"_s;
// Only stops a hang from passing: far above the times the behaviour
// promises, which a loaded machine may overrun by seconds.
constexpr std::chrono::milliseconds kExitBound = std::chrono::seconds(60);

// Runs the probe program (or another program of these tests) in a mode,
// waits for it to be ready, sends SIGTERM and waits for the end within the
// given bound.
class QuitProcessTest : public ::testing::Test {
protected:
    struct Outcome {
        bool finished = false;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        qint64 millisecondsAfterSigterm = 0;
        QString standardOutput;
        QString standardError;
    };

    Outcome terminateProbe(const QString& mode, std::chrono::milliseconds bound,
                           const QString& program = QString::fromUtf8(QUIT_PROBE_PATH),
                           const QStringList& moreArguments = {}) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        probe.setProcessEnvironment(environment);
        probe.setProgram(program);
        probe.setArguments(QStringList{mode} + moreArguments);
        probe.start();
        EXPECT_TRUE(probe.waitForStarted(kHangBoundMs));

        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("ready\n") && waited.elapsed() < kHangBoundMs && probe.state() == QProcess::Running) {
            probe.waitForReadyRead(1'000);
            output += probe.readAllStandardOutput();
        }
        EXPECT_TRUE(output.contains("ready\n")) << "the probe never got ready";

        QElapsedTimer sinceSigterm;
        sinceSigterm.start();
        probe.terminate();
        Outcome outcome;
        outcome.finished = probe.waitForFinished(static_cast<int>(bound.count()));
        outcome.millisecondsAfterSigterm = sinceSigterm.elapsed();
        if (!outcome.finished) {
            probe.kill();
            probe.waitForFinished(5'000);
        }
        outcome.exitStatus = probe.exitStatus();
        outcome.exitCode = probe.exitCode();
        output += probe.readAllStandardOutput();
        outcome.standardOutput = QString::fromUtf8(output);
        outcome.standardError = QString::fromUtf8(probe.readAllStandardError());
        return outcome;
    }
};

// The video page's program, whose state folder is the test's own.
class VideoEditQuitTest : public QuitProcessTest {
protected:
    // The editor is "cue" or "card".
    Outcome terminateVideoPage(const QString& mode, const QString& editor = u"cue"_s) {
        return terminateProbe(mode, kExitBound, QString::fromUtf8(VIDEO_EDIT_QUIT_CHILD_PATH),
                              {stateFolder.path(), editor});
    }
    QString draftsPath() const { return OpenEditDraftFile::pathInStateFolder(stateFolder.path()); }
    OpenEditDraftFile::Read draftsLeft() const {
        return OpenEditDraftFile(LinuxFileOps::shared(), draftsPath()).read();
    }

    // What a forced exit in the middle of the cue edit must leave: a status
    // that says the library was not saved, nothing saved, and the one
    // draft, as typed, for the note, in the file and never in the output.
    void expectAForcedExitLeavingTheCueDraft(const Outcome& outcome) const {
        ASSERT_TRUE(outcome.finished) << "still running " << outcome.millisecondsAfterSigterm << " ms after SIGTERM";
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.standardError.contains(kWatchdogLine + u'\n'));
        EXPECT_TRUE(outcome.standardError.contains(u"[Watchdog] open edit drafts written count=1\n"_s))
            << outcome.standardError.toStdString();
        EXPECT_FALSE(outcome.standardError.contains(QString::fromUtf8(kVideoEditQuitDraft)));
        EXPECT_FALSE(outcome.standardOutput.contains(u"saved "_s));
        const OpenEditDraftFile::Read left = draftsLeft();
        ASSERT_EQ(left.outcome, OpenEditDraftFile::Read::Outcome::drafts) << left.problem.toStdString();
        const OpenEditDraft expected{QUuid::fromString(QLatin1StringView(kVideoEditQuitNoteID)),
                                     OpenEditKind::videoSubtitleEdit, QString::fromUtf8(kVideoEditQuitDraft)};
        EXPECT_EQ(left.drafts, QList<OpenEditDraft>{expected});
        EXPECT_EQ(permissionBits(draftsPath()), 0600u);
    }

    // The next start's step over the file: the words on the clipboard, the
    // note named in an alert, and the file gone.
    void expectTheNextStartGivesBack(const QString& words) const {
        auto note = std::make_shared<Message>(QUuid::fromString(QLatin1StringView(kVideoEditQuitNoteID)),
                                              u"2026-12-31 09:00"_s, 1'798'707'600.0, MessageSourceType::imported,
                                              u"talk.mp4"_s);
        note->setTitle(QString::fromUtf8(kVideoEditQuitNoteTitle));
        const OpenEditDraftFile drafts(LinuxFileOps::shared(), draftsPath());
        FakePasteboard clipboard;
        FakeDialogService dialogs;
        OpenEditDraftRecovery{drafts, clipboard, dialogs,
                              [&note](const QUuid& id) -> std::shared_ptr<const Message> {
                                  return id == note->id() ? note : nullptr;
                              }}
            .run();
        EXPECT_EQ(clipboard.string(), words);
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_TRUE(dialogs.last().message.contains(u"“"_s + QString::fromUtf8(kVideoEditQuitNoteTitle) + u"”"_s))
            << dialogs.last().message.toStdString();
        EXPECT_FALSE(QFile::exists(draftsPath()));
    }

    TempDir stateFolder;
};

TEST_F(QuitProcessTest, sigtermOnIdleProcessRunsTheOrderedExit) {
    const Outcome outcome = terminateProbe(u"idle"_s, kExitBound);

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.standardOutput.contains(u"probe: termination flush"_s));
    EXPECT_FALSE(outcome.standardError.contains(kWatchdogLine));
}

// The library was never saved: the status says so.
TEST_F(QuitProcessTest, watchdogEndsBlockedProcessAfterSigterm) {
    const Outcome outcome = terminateProbe(u"block"_s, kExitBound);

    ASSERT_TRUE(outcome.finished) << "still running " << outcome.millisecondsAfterSigterm << " ms after SIGTERM";
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.standardError.contains(kWatchdogLine + u'\n'));
    EXPECT_FALSE(outcome.standardOutput.contains(u"probe: unblocked"_s));
    EXPECT_FALSE(outcome.standardOutput.contains(u"probe: termination flush"_s));
}

// The forced exit clears the sentinels under the settings lock; a GUI thread
// blocked while holding that lock must not keep the process alive.
TEST_F(QuitProcessTest, watchdogExitDoesNotWaitForSettingsHeldByBlockedThread) {
    const Outcome outcome = terminateProbe(u"block-in-settings"_s, kExitBound);

    ASSERT_TRUE(outcome.finished) << "still running " << outcome.millisecondsAfterSigterm << " ms after SIGTERM";
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.standardError.contains(kWatchdogLine + u'\n'));
    EXPECT_FALSE(outcome.standardOutput.contains(u"probe: unblocked"_s));
}

TEST_F(QuitProcessTest, orderedExitAfterAFailedSaveReportsIt) {
    const Outcome outcome = terminateProbe(u"save-fails"_s, kExitBound);

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.standardOutput.contains(u"probe: termination flush"_s));
    EXPECT_FALSE(outcome.standardError.contains(kWatchdogLine));
}

// A step after the save hangs: the watchdog ends the quit, and since the
// library was saved the status is success.
TEST_F(QuitProcessTest, forcedExitAfterTheSaveReportsSuccess) {
    const Outcome outcome = terminateProbe(u"block-after-save"_s, kExitBound);

    ASSERT_TRUE(outcome.finished) << "still running " << outcome.millisecondsAfterSigterm << " ms after SIGTERM";
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.standardOutput.contains(u"probe: termination flush"_s));
    EXPECT_TRUE(outcome.standardError.contains(kWatchdogLine + u'\n'));
}

// The video page's open cue edit is in the registry the ordered exit
// flushes: SIGTERM commits the draft, and the library is asked to save it
// before the process ends.
TEST_F(VideoEditQuitTest, sigtermSavesTheVideoPagesOpenCueEdit) {
    const Outcome outcome = terminateVideoPage(u"idle"_s);

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.standardOutput.contains(u"saved [00:00:03.000 --> 00:00:04.000] Two, as the draft has it\n"_s))
        << outcome.standardOutput.toStdString();
    EXPECT_FALSE(outcome.standardError.contains(kWatchdogLine));
    // Saved, the edit leaves nothing for the next start to give back.
    EXPECT_EQ(draftsLeft().outcome, OpenEditDraftFile::Read::Outcome::missing);
}

// The note card's open inline edit is in the same registry: SIGTERM commits
// it as the card's Save would, and the library is asked to save it before
// the process ends.
TEST_F(VideoEditQuitTest, sigtermSavesTheCardsOpenInlineEdit) {
    const Outcome outcome = terminateVideoPage(u"idle"_s, u"card"_s);

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.standardOutput.contains(u"saved text "_s + QString::fromUtf8(kCardEditQuitDraft) + u'\n'))
        << outcome.standardOutput.toStdString();
    EXPECT_FALSE(outcome.standardError.contains(kWatchdogLine));
    EXPECT_EQ(draftsLeft().outcome, OpenEditDraftFile::Read::Outcome::missing);
}

// A GUI thread that never comes back commits nothing: the forced exit ends
// the process with a status that says the library was not saved, and leaves
// the open draft in the state folder. The next start gives its words back
// on the clipboard, names the note in an alert and removes the file.
TEST_F(VideoEditQuitTest, aForcedExitLeavesTheOpenCueEditForTheNextStart) {
    expectAForcedExitLeavingTheCueDraft(terminateVideoPage(u"blocked"_s));
    expectTheNextStartGivesBack(QString::fromUtf8(kVideoEditQuitDraft));
}

// The quit's flush commits the open edit, but the library's save after it
// never ends: the forced exit that ends the quit still leaves the draft.
TEST_F(VideoEditQuitTest, aForcedExitDuringTheQuitsSaveLeavesTheCommittedCueEdit) {
    expectAForcedExitLeavingTheCueDraft(terminateVideoPage(u"blocked-in-save"_s));
}

// The quit's flush commits the open edit, and the library's save after it
// fails (a full disk): the exit ends at once, with the status of an unsaved
// library, and leaves the committed edit's draft for the next start.
TEST_F(VideoEditQuitTest, aFailedSaveAtSigtermLeavesTheCommittedEditForTheNextStart) {
    struct Case {
        QString editor;
        OpenEditKind edit;
        const char* draft;
    };
    const Case cases[] = {{u"cue"_s, OpenEditKind::videoSubtitleEdit, kVideoEditQuitDraft},
                          {u"card"_s, OpenEditKind::noteCardEdit, kCardEditQuitDraft}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor.toStdString());
        const Outcome outcome = terminateVideoPage(u"save-fails"_s, c.editor);

        ASSERT_TRUE(outcome.finished) << "still running " << outcome.millisecondsAfterSigterm << " ms after SIGTERM";
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_FALSE(outcome.standardError.contains(kWatchdogLine));
        EXPECT_TRUE(outcome.standardOutput.contains(u"[AppDelegate] open edit drafts written count=1\n"_s))
            << outcome.standardOutput.toStdString();
        const OpenEditDraftFile::Read left = draftsLeft();
        ASSERT_EQ(left.outcome, OpenEditDraftFile::Read::Outcome::drafts) << left.problem.toStdString();
        const OpenEditDraft expected{QUuid::fromString(QLatin1StringView(kVideoEditQuitNoteID)), c.edit,
                                     QString::fromUtf8(c.draft)};
        EXPECT_EQ(left.drafts, QList<OpenEditDraft>{expected});
        EXPECT_EQ(permissionBits(draftsPath()), 0600u);
        expectTheNextStartGivesBack(QString::fromUtf8(c.draft));
    }
}

} // namespace
