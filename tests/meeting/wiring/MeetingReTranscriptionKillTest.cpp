// A re-transcription killed while it shows "Transcribing...": the library
// saved meanwhile holds the note's previous text and translation, and the
// manifest is untouched.
#include "support/ChildOutput.h"
#include "support/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace meeting_retranscription_kill_test {

// The child's lines until it ends, or until `killAt` when it is killed there.
QList<QByteArray> runChild(const QString& mode, const QString& meetings, const QString& home,
                           const QByteArray& killAt = {}) {
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(MEETING_RETRANSCRIPTION_KILL_CHILD), {mode, meetings, home});
    if (!child.waitForStarted(10'000)) {
        ADD_FAILURE() << "the child did not start";
        return {};
    }
    ChildLines lines(child, 30'000);
    QList<QByteArray> said;
    for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next()) {
        // The program's own log lines share the output.
        if (line.startsWith('['))
            continue;
        said.append(line);
        if (!killAt.isEmpty() && line == killAt) {
            ::kill(pid_t(child.processId()), SIGKILL);
            break;
        }
    }
    if (child.state() != QProcess::NotRunning) {
        EXPECT_TRUE(child.waitForFinished(20'000));
    }
    if (killAt.isEmpty()) {
        EXPECT_EQ(child.exitCode(), 0) << mode.toStdString();
    } else {
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed";
    }
    return said;
}

TEST(MeetingReTranscriptionKill, aKillDuringTheRunLeavesTheNoteAsItWas) {
    TempDir meetings;
    TempDir home;
    ASSERT_EQ(runChild(u"seed"_s, meetings.path(), home.path()), (QList<QByteArray>{"seeded"}));

    const QList<QByteArray> run = runChild(u"run"_s, meetings.path(), home.path(), "savedDuringRun");
    ASSERT_TRUE(run.contains("savedDuringRun")) << "the library was not saved during the run";

    const QList<QByteArray> report = runChild(u"report"_s, meetings.path(), home.path());
    const QByteArray text = QByteArray("[00:00] Others: Before the kill").toBase64();
    const QByteArray translation = QByteArray("Avant").toBase64();
    EXPECT_EQ(report, (QList<QByteArray>{"note " + text + ' ' + translation, "manifest 5"}));
}

} // namespace meeting_retranscription_kill_test
