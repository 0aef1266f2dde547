// These tests start the real program and read what it prints.
#include "app/BuildConstants.h"
#include "meeting/capture/ScreenRecordingAccessResolution.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrivateDBus.h"
#include "support/PrivatePulseAudio.h"
#include "support/TempDir.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kDeferralLine = u"Deferring VirevidState initialization to improve app launch speed"_s;
const QString kCompletingLine = u"Completing deferred VirevidState initialization"_s;
const QString kSkippingLine = u"VirevidState initialization already completed or in progress, skipping"_s;
const QString kSkipPrefix = u"[AppRuntime] hosting XCTest — skipped "_s;

QStringList filesUnder(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

int threadsNamed(qint64 pid, const QString& name) {
    int count = 0;
    QDirIterator it(u"/proc/%1/task"_s.arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile comm(it.next() + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
}

bool hasThreadNamed(qint64 pid, const QString& name) {
    return threadsNamed(pid, name) > 0;
}

} // namespace

// The probe answers from the sound server: allowed while the default sink
// has its monitor, not without a server. It runs in the environment the
// program gives it, which asks for no BLAS thread count, so the program's
// start logs what it did with the library's threads: those lines go to
// standard error, and standard output is the answer alone.
TEST(Executable, probeModePrintsOneLineAndTouchesNothing) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    struct Case {
        const char* name;
        bool withServer;
        QString line;
    };
    const Case cases[] = {
        {"sound server with a sink", true, u"screen_recording_preflight=1\n"_s},
        {"no sound server", false, u"screen_recording_preflight=0\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHome home;
        QFile::remove(home.settingsFile());
        QDir().mkpath(QFileInfo(home.settingsFile()).path());
        {
            // A restart marker must survive the probe: only a real start consumes it.
            QFile settings(home.settingsFile());
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write("[General]\npermissionRepair.screenRecordingRestartRequestedAt=1800000000\n");
        }
        const QByteArray before = [&] {
            QFile f(home.settingsFile());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        QProcessEnvironment env = home.environment();
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        // The daemon's own cookie: the client then needs none of the home's.
        env.insert(u"PULSE_SERVER"_s, c.withServer ? daemon.server() : u"unix:/nonexistent/pulse/native"_s);
        env.insert(u"PULSE_COOKIE"_s, daemon.runtimePath() + u"/pulse-cookie"_s);
        AppProcess app(screenRecordingProbeEnvironment(env));
        app.start({u"--murmurscribe-screen-recording-probe"_s});
        ASSERT_TRUE(app.waitForExit());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_EQ(app.rawOutput(), c.line);
        EXPECT_FALSE(app.standardError().contains(u"screen_recording_preflight"_s));

        QFile after(home.settingsFile());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
        EXPECT_EQ(filesUnder(home.home.path()), QStringList{home.settingsFile()});
    }
}

TEST(Executable, testHostSkipsEveryStartingStepAndShowsNoWindow) {
    IsolatedHome home;
    QProcessEnvironment env = home.environment();
    env.insert(u"XCTestConfigurationFilePath"_s, QString());
    AppProcess app(env);
    app.start({u"-UpdateBadgeDemo"_s});
    ASSERT_TRUE(app.waitForLine(kSkipPrefix + u"main-thread watchdog + stall reporter + crash-report consent"_s));
    // The 3-second fallback would have fired by now had it been scheduled.
    app.collectFor(3500ms);
    const QStringList lines = app.lines();
    for (const QString& step : {u"completeInitialization (3 s fallback)"_s, u"Sparkle updater start"_s,
                                u"termination interceptors"_s,
                                u"main window content + completeInitialization (onAppear)"_s,
                                u"showing the main window (ordered out, alpha 0)"_s}) {
        EXPECT_TRUE(lines.contains(kSkipPrefix + step)) << step.toStdString();
    }
    EXPECT_TRUE(lines.contains(kDeferralLine));
    EXPECT_FALSE(lines.contains(kCompletingLine));
    EXPECT_EQ(app.countStartingWith(u"[AppRuntime] first window shown"_s), 0);
    EXPECT_FALSE(hasThreadNamed(app.pid(), u"murmur-watchdog"_s));
    EXPECT_EQ(app.countStartingWith(u"[GentleUpdater] DEMO mode active"_s), 0);
    EXPECT_FALSE(QFileInfo::exists(home.home.file(u"cache/Murmurscribe/updates"_s)));
}

// A build with an update server starts its updater; a build from source has
// none and leaves it unstarted, making no update folder. The developer's
// badge demonstration runs in both when asked.
TEST(Executable, startsTheUpdaterWhereTheBuildHasAServerAndRunsTheBadgeDemonstrationWhenAsked) {
    const bool hasUpdateServer = !QByteArrayView(BuildConstants::kUpdateFeedHost).isEmpty();
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start({u"-UpdateBadgeDemo"_s});
    ASSERT_TRUE(app.waitForLine(
        u"[GentleUpdater] DEMO mode active — badge states are fake, nothing will be installed"_s));
    EXPECT_EQ(app.countStartingWith(u"[Sparkle] Failed to start updater"_s), 0);
    EXPECT_EQ(app.countStartingWith(kSkipPrefix + u"Sparkle updater start"_s), 0);
    EXPECT_EQ(app.count(u"[Updater] this build has no update server: updates are off"_s), hasUpdateServer ? 0 : 1);
    const QFileInfo folder(home.home.file(u"cache/Murmurscribe/updates"_s));
    if (hasUpdateServer) {
        // The staging folder is private to the user.
        ASSERT_TRUE(folder.isDir());
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
    } else {
        EXPECT_FALSE(folder.exists());
    }
    // Once launched, a SIGTERM goes through the quit decision.
    ASSERT_TRUE(app.waitForLineStartingWith(u"[AppRuntime] first window shown after_ms="_s));
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitCode(), 0);
}

TEST(Executable, startsDefersOnceAndExitsCleanlyOnSigterm) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(kDeferralLine));
    ASSERT_TRUE(app.waitForLineStartingWith(u"[AppRuntime] first window shown after_ms="_s));
    ASSERT_TRUE(app.waitForLine(kCompletingLine));
    // The fallback fires 3 seconds after construction and only finds the guard.
    ASSERT_TRUE(app.waitForLine(kSkippingLine));
    EXPECT_EQ(app.count(kCompletingLine), 1);
    EXPECT_EQ(app.count(u"VirevidState initialization completed"_s), 1);
    EXPECT_TRUE(hasThreadNamed(app.pid(), u"murmur-watchdog"_s));

    const QStringList lines = app.lines();
    EXPECT_LT(lines.indexOf(kDeferralLine), lines.indexOf(kCompletingLine));
    // The deferred initialisation follows the first drawn frame, so the
    // library's load and the engine's warm-up never delay it.
    const qsizetype firstFrame =
        lines.indexOf(QRegularExpression(u"\\[AppRuntime\\] first window shown after_ms=\\d+"_s));
    ASSERT_GE(firstFrame, 0);
    EXPECT_LT(firstFrame, lines.indexOf(kCompletingLine));

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // The deferred start-up loaded the (absent) index, so the quit saves it.
    EXPECT_TRUE(app.lines().contains(u"[MessagePersistence] event=termination-flush succeeded=true"_s));
    QFile index(home.home.file(u"Documents/Murmurscribe/messages.json"_s));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.readAll(), QByteArray("[]"));
    EXPECT_FALSE(app.standardError().contains(u"Forcing exit"_s));
    // The normalised retention period was written and synced before the exit.
    QFile settings(home.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("autoDeletePeriod=One Year"));
}

// The devices, the recorder, the cues and meeting detection all read the
// sound server over the program's one connection, so one client thread runs
// for it once the start has settled.
TEST(Executable, readsTheSoundServerOverOneConnection) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    IsolatedHome home;
    QProcessEnvironment env = home.environment();
    env.insert(u"PULSE_SERVER"_s, daemon.server());
    env.insert(u"PULSE_COOKIE"_s, daemon.runtimePath() + u"/pulse-cookie"_s);
    AppProcess app(env);
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(u"[AppRuntime] first window shown after_ms="_s));
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s));
    EXPECT_EQ(threadsNamed(app.pid(), u"murmur-pulse"_s), 1);
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitCode(), 0);
}

// Meeting detection's application watcher polls /proc once a second on the
// evidence captures' worker, which detection keeps alive anyway, not on Qt's
// pool: once the start's own jobs are done, the threads the start filled the
// pool with end on their own and none is left.
TEST(Executable, keepsNoPoolThreadForTheWatchersPoll) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s));
    const QString pooled = u"Thread (pooled)"_s;
    QDeadlineTimer deadline(kHangBound);
    // The look that finds none is the answer, as with spinUntil.
    int left = threadsNamed(app.pid(), pooled);
    while (left > 0 && !deadline.hasExpired()) {
        QThread::msleep(50);
        left = threadsNamed(app.pid(), pooled);
    }
    EXPECT_EQ(left, 0);
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
}

// An index that already holds every note as it is stays untouched at quit,
// however it was written; nothing needed saving, so the status is success.
TEST(Executable, quitWithNothingChangedLeavesTheIndexUntouched) {
    IsolatedHome home;
    QDir().mkpath(home.libraryFolder());
    QByteArray index = "[";
    for (int n = 1; n <= 50; ++n) {
        if (n > 1)
            index += ",\n";
        index += u"{\"createdAt\": %1, \"id\": \"00000000-0000-4000-8000-%2\", \"text\": \"note %1\", "
                 u"\"timestamp\": \"2026-12-16 10:00\"}"_s.arg(n).arg(n, 12, 10, QChar(u'0')).toUtf8();
    }
    index += "]";
    {
        QFile file(home.indexFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(index), index.size());
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(home.indexFile()).constData(), &before), 0);

    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s));
    EXPECT_TRUE(app.lines().contains(u"VirevidState: Reloaded 50 messages"_s));
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.lines().contains(u"[MessagePersistence] event=termination-flush skipped reason=unchanged"_s));

    QFile after(home.indexFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), index);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(home.indexFile()).constData(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino) << "the index was replaced";
}

TEST(Executable, garbledSettingsFileNeverStopsTheStart) {
    IsolatedHome home;
    QDir().mkpath(QFileInfo(home.settingsFile()).path());
    {
        QFile settings(home.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General\nsoundEffectsEnabled=false\n\x01\x02");
    }
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(kCompletingLine));
    EXPECT_EQ(app.countStartingWith(u"[Settings] settings file is garbled; starting with defaults"_s), 1);
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitCode(), 0);
    // The user's file was kept aside, not overwritten.
    const QStringList kept = QDir(QFileInfo(home.settingsFile()).path())
                                 .entryList({u"Murmurscribe.conf.unreadable-*"_s}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
}

TEST(Executable, secondLaunchHandsItsFilesToTheFirst) {
    PrivateDBus bus;
    IsolatedHome home;
    AppProcess first(home.environment(bus.address()));
    first.start();
    ASSERT_TRUE(first.waitForLine(kCompletingLine));

    const QString file = home.home.file(u"memo.wav"_s);
    QFile(file).open(QIODevice::WriteOnly);
    AppProcess second(home.environment(bus.address()));
    second.start({file});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.countStartingWith(u"[AppRuntime] another instance is running; handed over files=1 delivered=true"_s), 1);

    EXPECT_TRUE(first.waitForLine(u"[AppDelegate] open urls: [\"memo.wav\"]"_s));
    first.sendSignal(SIGTERM);
    EXPECT_TRUE(first.waitForExit());
}

TEST(Executable, coldStartFilesWaitForTheDeferredInitialization) {
    IsolatedHome home;
    const QString a = home.home.file(u"a.wav"_s);
    const QString b = home.home.file(u"b.m4a"_s);
    QFile(a).open(QIODevice::WriteOnly);
    QFile(b).open(QIODevice::WriteOnly);
    AppProcess app(home.environment());
    app.start({a, b});
    ASSERT_TRUE(app.waitForLine(u"[Import] batch entry=external 2/2: b.m4a"_s));
    const QStringList lines = app.lines();
    const qsizetype stashed = lines.indexOf(u"[VirevidState] Stashed 2 externally opened file(s) until init completes"_s);
    ASSERT_GE(stashed, 0);
    EXPECT_LT(stashed, lines.indexOf(kCompletingLine));
    EXPECT_LT(lines.indexOf(kCompletingLine), lines.indexOf(u"[Import] batch entry=external 1/2: a.wav"_s));
    app.sendSignal(SIGTERM);
    EXPECT_TRUE(app.waitForExit());
}

// The program's speech runtimes are the ones that cannot run, never a test's
// scripted stand-ins: nothing scripted can be shown as recognition.
TEST(Executable, holdsTheUnavailableSpeechRuntimesAndNoScriptedOne) {
    QFile executable(QStringLiteral(MURMURSCRIBE_EXECUTABLE));
    ASSERT_TRUE(executable.open(QIODevice::ReadOnly));
    const QByteArray image = executable.readAll();
    EXPECT_TRUE(image.contains("UnavailableParakeetModelRuntime"));
    EXPECT_TRUE(image.contains("UnavailableSenseVoiceRuntime"));
    EXPECT_TRUE(image.contains("UnavailableQwen3AsrRuntime"));
    for (const char* name : {"ScriptedParakeetModelRuntime", "ScriptedParakeetAsrManager", "ScriptedToolkitError",
                             "ScriptedMlxRuntime", "ScriptedSenseVoiceRuntime", "ScriptedQwen3AsrRuntime"})
        EXPECT_FALSE(image.contains(name)) << name;
}
