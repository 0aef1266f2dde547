// The players on a sound server that is missing or goes away, each case in
// a child process of its own (media_playback_child), since Qt Multimedia
// reaches the sound server once per process. Qt 6.4's FFmpeg backend
// crashed its process on its audio thread as soon as such a player played.

#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ChildRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QStringList lines;
    QString errors;
};

ChildRun runChild(const QString& mode, const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QString::fromUtf8(MEDIA_PLAYBACK_CHILD_PATH), {mode});
    ChildRun run;
    if (!child.waitForFinished(kHangBoundMs)) {
        child.kill();
        child.waitForFinished(kHangBoundMs);
    }
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(child.readAllStandardError()).right(4000);
    return run;
}

std::string described(const ChildRun& run) {
    return (u"status %1 code %2\n"_s.arg(run.status == QProcess::NormalExit ? u"normal"_s : u"crashed"_s)
                .arg(run.code)
            + run.lines.join(u'\n') + u"\n--- standard error:\n"_s + run.errors)
        .toStdString();
}

} // namespace

// With no sound server at all (a runtime folder of its own without a sound
// server's socket, and the server named where none listens), clicking a
// cue, which plays it, tells the user in the page's error alert.
TEST(MediaPlaybackWithoutSoundServer, aCueClickedOnTheVideoPageTellsTheUserInsteadOfCrashing) {
    REQUIRE_TOOLS(u"ffmpeg"_s);
    const TempDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    environment.insert(u"PULSE_SERVER"_s, u"unix:"_s + runtime.file(u"pulse/native"_s));

    const ChildRun run = runChild(u"video-page"_s, environment);

    ASSERT_EQ(run.status, QProcess::NormalExit) << described(run);
    EXPECT_EQ(run.code, 0) << described(run);
    EXPECT_TRUE(run.lines.contains(u"alert Error|The video could not be played: no sound output is available. Check "
                                   u"that the sound server (PulseAudio or PipeWire) is running."_s))
        << described(run);
    EXPECT_TRUE(run.lines.contains(u"not playing"_s)) << described(run);
}

// The program opens and closes many players in one run. Once the sound
// server it first reached has been restarted, Qt 6.4 never reaches it again:
// from then on each player is refused its start, and nothing crashes.
TEST(MediaPlaybackOverARestartedSoundServer, aLoopOfOpenPlaySeekAndCloseNeverCrashes) {
    REQUIRE_TOOLS(u"ffmpeg"_s, u"pulseaudio"_s, u"pactl"_s);
    const ChildRun run = runChild(u"restarted-server"_s, QProcessEnvironment::systemEnvironment());

    ASSERT_EQ(run.status, QProcess::NormalExit) << described(run);
    EXPECT_EQ(run.code, 0) << described(run);
    QStringList rounds;
    for (const QString& line : run.lines) {
        if (line.startsWith(u"round "_s))
            rounds.append(line);
    }
    ASSERT_EQ(rounds.size(), 12) << described(run);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        for (const QString& player : {u"video"_s, u"audio"_s}) {
            const QString played = u"round %1 %2 played"_s.arg(round).arg(player);
            const QString refused = u"round %1 %2 refused"_s.arg(round).arg(player);
            // Before the restart, the sound server plays every start.
            if (round < 2)
                EXPECT_TRUE(rounds.contains(played)) << described(run);
            else
                EXPECT_TRUE(rounds.contains(played) || rounds.contains(refused)) << described(run);
        }
    }
}
