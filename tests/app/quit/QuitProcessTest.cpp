#include "support/PrintTo.h"
#include "support/HangBound.h"

#include <QElapsedTimer>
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
                           const QString& program = QString::fromUtf8(QUIT_PROBE_PATH)) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        probe.setProcessEnvironment(environment);
        probe.setProgram(program);
        probe.setArguments({mode});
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
TEST_F(QuitProcessTest, sigtermSavesTheVideoPagesOpenCueEdit) {
    const Outcome outcome = terminateProbe(u"idle"_s, kExitBound, QString::fromUtf8(VIDEO_EDIT_QUIT_CHILD_PATH));

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.standardOutput.contains(u"saved [00:00:03.000 --> 00:00:04.000] Two, as the draft has it\n"_s))
        << outcome.standardOutput.toStdString();
    EXPECT_FALSE(outcome.standardError.contains(kWatchdogLine));
}

// A GUI thread that never comes back commits nothing: the forced exit ends
// the process without the open draft, and its status says the library was
// not saved.
TEST_F(QuitProcessTest, aForcedExitEndsWithoutTheOpenCueEditAndSaysSo) {
    const Outcome outcome = terminateProbe(u"blocked"_s, kExitBound, QString::fromUtf8(VIDEO_EDIT_QUIT_CHILD_PATH));

    ASSERT_TRUE(outcome.finished) << "still running " << outcome.millisecondsAfterSigterm << " ms after SIGTERM";
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.standardError.contains(kWatchdogLine + u'\n'));
    EXPECT_FALSE(outcome.standardOutput.contains(u"saved "_s));
}

} // namespace
