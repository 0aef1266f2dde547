/*
 * Checks how the application restarts itself: it refuses while work is running, otherwise starts a
 * detached shell helper that waits for this process to end, and then asks the application to quit.
 * A request made for the screen recording permission also stores a time marker just before the
 * quit, and takes it away again if the quit doesn't happen. Rig records the callbacks in one list,
 * so the order of the steps can be compared. The last test runs the real helper against a real
 * process.
 */
#include "meeting/capture/AppRelaunch.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeDetachedProcessLauncher.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/process/DetachedProcessLauncher.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Blockers = AppleSpeechTransientAssetPolicy::RestartBlockers;

namespace {

const QString kMarkerKey = u"permissionRepair.screenRecordingRestartRequestedAt"_s;
// Holds a blank, an apostrophe and double quotes, so a path pasted into the shell script instead
// of passed beside it would break the command.
const QString kProgram = u"/opt/Murmur scribe/it's \"here\"/murmurscribe"_s;

struct Rig {
    explicit Rig(DetachedProcessLauncher& launcher) : relaunch(services(launcher)) {}
    // Only a reference to fakeLauncher is bound at this point, before the member is constructed.
    // It is first handed on when relaunch is initialised, and by then fakeLauncher exists.
    Rig() : Rig(fakeLauncher) {}

    // The callbacks capture this and the rest are references to members, so whatever is built from
    // these services must not outlive the rig, and the rig must not be moved.
    AppRelaunch::Services services(DetachedProcessLauncher& launcher) {
        return AppRelaunch::Services{
            [this] { return blockers; },
            [this] { events.append(u"show busy"_s); },
            [this] { events.append(u"hide busy"_s); },
            [this](const QString& text) { events.append(u"status "_s + text); },
            launcher,
            [this] {
                // Reads the marker at the very moment of the quit request. Afterwards it would be
                // too late: a refused quit removes the marker, and the test could no longer tell
                // that it had been written.
                events.append(u"terminate marker="_s + defaults.value(kMarkerKey).toString());
                if (onTerminate)
                    onTerminate();
            },
            defaults,
            clock,
            clock,
            4242,
            kProgram,
        };
    }

    // Read through a callback at each request, so a test can set a flag after relaunch has been
    // built.
    Blockers blockers;
    QStringList events;
    std::function<void()> onTerminate;
    FakeDetachedProcessLauncher fakeLauncher;
    FakeSettingsStore defaults;
    FakeClock clock{1'800'000'000.0};
    // Has to stay the last member: its initialiser calls services(), which refers to the members
    // above, and they must be constructed first.
    AppRelaunch relaunch;
};

} // namespace

// Any busy flag refuses, names itself in the line, starts nothing, shows
// the busy panel for 1.5 s and says "Busy" in the status menu.
TEST(AppRelaunch, refusesWhileBusy) {
    struct Case {
        const char* name;
        bool Blockers::*flag;
    };
    const Case cases[] = {
        {"isRecording", &Blockers::isRecording},
        {"importsActive", &Blockers::importsActive},
        {"meetingActive", &Blockers::meetingActive},
        {"speakerDetectionRunning", &Blockers::speakerDetectionRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Sets one flag per row through the member pointer, so each flag has to be enough for a
        // refusal by itself.
        rig.blockers.*c.flag = true;
        LogCapture log;
        EXPECT_FALSE(rig.relaunch.relaunchForScreenRecordingPermission(u"[ScreenRecording]"_s));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first(), u"[ScreenRecording] restart request refused — app is busy: "_s + rig.blockers.text());
        EXPECT_TRUE(log.lines().first().contains(QString::fromLatin1(c.name) + u": true"_s));
        EXPECT_TRUE(rig.fakeLauncher.starts.isEmpty());
        EXPECT_EQ(rig.events, (QStringList{u"show busy"_s, u"status Busy"_s}));
        EXPECT_TRUE(rig.defaults.writes().isEmpty());
        // After 1.4 s the panel is still up and no third event has come; the further 0.1 s reaches
        // 1.5 s and hides it.
        rig.clock.advance(1.4);
        EXPECT_EQ(rig.events.size(), 2);
        rig.clock.advance(0.1);
        EXPECT_EQ(rig.events.last(), u"hide busy"_s);
    }
}

TEST(AppRelaunch, refusalWithoutStatusItemStillShowsThePanel) {
    Rig rig;
    // Builds a second AppRelaunch without the status callback, beside the rig's own. An empty
    // callback has to be skipped, since calling an empty std::function throws.
    AppRelaunch::Services services = rig.services(rig.fakeLauncher);
    services.updateStatusText = {};
    AppRelaunch relaunch(services);
    rig.blockers.isRecording = true;
    EXPECT_FALSE(relaunch.relaunchApp(u"Apple Speech"_s));
    EXPECT_EQ(rig.events, QStringList{u"show busy"_s});
}

// The id is the only thing written into the script; the program's path is
// the shell's $0, a separate argument however it is spelt.
TEST(AppRelaunch, helperNamesThePidAndPassesThePathAsAnArgument) {
    Rig rig;
    // False although the helper was started: the terminate callback came back, which means that
    // the application is still running.
    EXPECT_FALSE(rig.relaunch.relaunchApp(u"Apple Speech"_s));
    ASSERT_EQ(rig.fakeLauncher.starts.size(), 1);
    const FakeDetachedProcessLauncher::Start start = rig.fakeLauncher.starts.first();
    EXPECT_EQ(start.program, u"/bin/sh"_s);
    ASSERT_EQ(start.arguments.size(), 3);
    EXPECT_EQ(start.arguments[0], u"-c"_s);
    // The loop polls every 0.2 s for at most 300 rounds, about 60 s. The second kill -0 then
    // decides: if the process is still there the helper ends without starting anything, so two
    // copies never run side by side. The quotes around $0 keep a path with blanks in one piece.
    EXPECT_EQ(start.arguments[1],
              u"i=0; while kill -0 4242 2>/dev/null && [ $i -lt 300 ]; do sleep 0.2; i=$((i+1)); done; "
              u"kill -0 4242 2>/dev/null || exec \"$0\""_s);
    // With sh -c, the first argument after the script becomes $0, so the shell never parses the
    // path as code.
    EXPECT_EQ(start.arguments[2], kProgram);
    EXPECT_FALSE(start.arguments[1].contains(u"murmurscribe"_s));
}

TEST(AppRelaunch, refusedQuitRemovesTheMarkerAgain) {
    Rig rig;
    LogCapture log;
    EXPECT_FALSE(rig.relaunch.relaunchForScreenRecordingPermission(u"[ScreenRecording]"_s));
    // Written and flushed before the quit, with the time of the request.
    EXPECT_EQ(rig.events, QStringList{u"terminate marker=1.8e+09"_s});
    EXPECT_FALSE(rig.defaults.contains(kMarkerKey));
    // One flush for writing the marker and one for removing it. Without the second, a marker for a
    // restart that never happened could still be on disk at the next start.
    EXPECT_EQ(rig.defaults.syncCount(), 2);
    EXPECT_EQ(log.lines(), (QStringList{u"[ScreenRecording] user requested restart — quitting; helper relaunches after exit"_s,
                                        u"[ScreenRecording] restart: quit was refused"_s}));
}

TEST(AppRelaunch, appRelaunchNeverTouchesTheMarker) {
    Rig rig;
    // An old marker from a permission request stands in the store. It must still be there at the
    // quit and after the refusal, because this kind of restart neither writes nor cleans up.
    rig.defaults.seed(kMarkerKey, 1234.0);
    EXPECT_FALSE(rig.relaunch.relaunchApp(u"Apple Speech"_s));
    EXPECT_EQ(rig.events, QStringList{u"terminate marker=1234"_s});
    EXPECT_EQ(rig.defaults.value(kMarkerKey).toDouble(), 1234.0);
    EXPECT_TRUE(rig.defaults.writes().isEmpty());
    EXPECT_TRUE(rig.defaults.removals().isEmpty());
}

TEST(AppRelaunch, helperThatCannotStartLeavesNoMarkerAndDoesNotQuit) {
    Rig rig;
    // The helper is started before the marker is written and before the quit is asked for. If that
    // fails, nothing has to be undone and the application stays open, as nobody would bring it
    // back.
    rig.fakeLauncher.failure = u"No such file or directory"_s;
    LogCapture log;
    EXPECT_FALSE(rig.relaunch.relaunchForScreenRecordingPermission(u"[ScreenRecording]"_s));
    EXPECT_EQ(log.lines(),
              QStringList{u"[ScreenRecording] restart helper failed to start: No such file or directory"_s});
    EXPECT_TRUE(rig.events.isEmpty());
    EXPECT_TRUE(rig.defaults.writes().isEmpty());
}

// The real helper, detached, waiting for a process of ours in place of the
// application and then starting a small program from a folder whose name
// has a blank and a quote.
TEST(AppRelaunch, helperStartsTheProgramOnceTheProcessHasEnded) {
    TempDir root;
    const QString folder = root.file(u"Murmur scribe's \"build\""_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + u"/fake program"_s;
    const QString ran = root.file(u"ran"_s);
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes its own path and argument count to ran.part in the test root, two folders up from
        // the program, and then renames it. The rename makes "ran" appear with its full content,
        // so the wait below can't read a half-written file.
        file.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$(dirname \"$(dirname \"$0\")\")/ran.part\"\n"
                   "mv \"$(dirname \"$(dirname \"$0\")\")/ran.part\" \"$(dirname \"$(dirname \"$0\")\")/ran\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Stands for the running application until its input closes.
    QProcess application;
    application.start(u"/bin/sh"_s, {u"-c"_s, u"read line"_s});
    ASSERT_TRUE(application.waitForStarted(kHangBoundMs));

    QProcessDetachedLauncher launcher;
    FakeSettingsStore defaults;
    FakeClock clock;
    bool quitAsked = false;
    AppRelaunch relaunch(AppRelaunch::Services{
        [] { return Blockers{}; }, {}, {}, {}, launcher, [&] { quitAsked = true; }, defaults, clock, clock,
        application.processId(), program});
    EXPECT_FALSE(relaunch.relaunchApp(u"Apple Speech"_s));
    EXPECT_TRUE(quitAsked);
    // The process being waited for is still alive, so the helper must not have started the program
    // yet.
    EXPECT_FALSE(QFile::exists(ran));

    application.closeWriteChannel();
    // Waiting here also reaps the child. A process that has ended but was not reaped still answers
    // kill -0, and the helper would go on waiting for it.
    ASSERT_TRUE(application.waitForFinished(kHangBoundMs));
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(ran); }));
    QFile result(ran);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The path arrives unchanged, blank and quotes included, and the "0" shows that the program is
    // started without arguments.
    EXPECT_EQ(QString::fromUtf8(result.readAll()), program + u"|0"_s);
}
