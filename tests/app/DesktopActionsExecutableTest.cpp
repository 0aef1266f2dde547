// The desktop's ways into the running program's recording control: the
// session bus's actions, as `gdbus call` reaches them, and the launcher's
// menu entries, which start the program again with --action.
#include "app/localapi/LocalApiProgramHome.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrivateDBus.h"
#include "support/RequiredTools.h"

#include <QProcess>
#include <optional>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kStartedUp = u"Completing deferred VirevidState initialization"_s;

struct BusCall {
    int exitCode = -1;
    QString out;
    QString err;
};

// One method of the program's actions, with a time-out longer than the bus's own.
BusCall callAction(const PrivateDBus& bus, const QString& method) {
    QProcess gdbus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    gdbus.setProcessEnvironment(environment);
    gdbus.start(u"gdbus"_s, {u"call"_s, u"--session"_s, u"--dest"_s, u"app.murmurscribe.Murmurscribe"_s,
                             u"--object-path"_s, u"/app/murmurscribe/Murmurscribe"_s, u"--timeout"_s, u"60"_s,
                             u"--method"_s, u"app.murmurscribe.Murmurscribe.Actions."_s + method});
    BusCall call;
    if (!gdbus.waitForFinished(kHangBoundMs * 2)) {
        gdbus.kill();
        gdbus.waitForFinished();
        return call;
    }
    call.exitCode = gdbus.exitCode();
    call.out = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    call.err = QString::fromUtf8(gdbus.readAllStandardError()).trimmed();
    return call;
}

} // namespace

TEST(DesktopActionsExecutable, answersTheBusAndTakesTheLaunchersActionsFromASecondLaunch) {
    REQUIRE_TOOLS(u"gdbus"_s, u"dbus-daemon"_s);
    IsolatedHome home;
    home.writeSettings("[General]\nhasCompletedOnboarding=true\n");
    PrivateDBus bus;
    AppProcess app(home.environment(bus.address()));
    app.start();
    ASSERT_TRUE(app.waitForLine(kStartedUp)) << app.rawOutput().toStdString();

    // An empty library has no transcript to hand out: the action fails with its text.
    const BusCall latest = callAction(bus, u"GetLatestTranscript"_s);
    EXPECT_NE(latest.exitCode, 0) << latest.out.toStdString();
    EXPECT_TRUE(latest.err.contains(u"app.murmurscribe.Murmurscribe.Error.Failed"_s)) << latest.err.toStdString();
    EXPECT_TRUE(latest.err.contains(u"There is no finished transcript yet."_s)) << latest.err.toStdString();

    // Nothing records: a stop answers at once with an empty transcript.
    const BusCall stop = callAction(bus, u"StopRecording"_s);
    EXPECT_EQ(stop.exitCode, 0) << stop.err.toStdString();
    EXPECT_EQ(stop.out, u"('',)"_s);
    EXPECT_TRUE(app.waitForLine(u"[RecordingControl] origin=shortcuts action=record.stop outcome=notRecording"_s))
        << app.rawOutput().toStdString();

    // The launcher's entry starts the program again; the action reaches the first.
    AppProcess launcher(home.environment(bus.address()));
    launcher.start({u"--action=stop-meeting-recording"_s});
    ASSERT_TRUE(launcher.waitForExit()) << launcher.rawOutput().toStdString();
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_TRUE(app.waitForLine(u"[DesktopActions] launcher action=stop-meeting-recording"_s))
        << app.rawOutput().toStdString();
    EXPECT_TRUE(app.waitForLine(u"[RecordingControl] origin=shortcuts action=meeting.stop outcome=notRecording"_s))
        << app.rawOutput().toStdString();

    // An id the launcher does not offer is a usage error of the second launch.
    AppProcess unknown(home.environment(bus.address()));
    unknown.start({u"--action=make-coffee"_s});
    ASSERT_TRUE(unknown.waitForExit());
    EXPECT_EQ(unknown.exitCode(), 2);
    LocalApiProgramHome::endProgram(app);
}

// A launcher entry used while the program is not running starts it; the
// action waits for the start-up to end and then records.
TEST(DesktopActionsExecutable, aColdStartFromTheLauncherRecordsOnceStartedUp) {
    REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s);
    IsolatedHome home;
    home.writeSettings("[General]\nhasCompletedOnboarding=true\n");
    LocalApiProgramHome::PipeMicrophone sound;
    AppProcess app(sound.environment(home.environment()));
    app.start({u"--action=start-recording"_s});
    ASSERT_TRUE(app.waitForLine(u"[RecordingControl] origin=shortcuts action=record.start outcome=started"_s))
        << app.rawOutput().toStdString();
    const QStringList lines = app.lines();
    ASSERT_GE(lines.indexOf(kStartedUp), 0) << app.rawOutput().toStdString();
    EXPECT_LT(lines.indexOf(kStartedUp), lines.indexOf(u"[RecordingControl] origin=shortcuts action=record.start outcome=started"_s))
        << "the action ran before the start-up ended";
    EXPECT_TRUE(sound.waitForRecordingStream()) << "nothing records from the microphone";
    LocalApiProgramHome::endProgram(app);
}

// Each of the launcher's entries reaches the running program, over the
// session bus where there is one and over the instance socket where not.
TEST(DesktopActionsExecutable, eachLauncherEntryReachesTheRunningProgramOverTheBusAndOverTheSocket) {
    REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s, u"dbus-daemon"_s);
    const QStringList entries{u"start-recording"_s, u"stop-recording"_s, u"start-meeting-recording"_s,
                              u"stop-meeting-recording"_s};
    for (const bool overTheBus : {true, false}) {
        SCOPED_TRACE(overTheBus ? "session bus" : "instance socket");
        IsolatedHome home;
        home.writeSettings("[General]\nhasCompletedOnboarding=true\n");
        LocalApiProgramHome::PipeMicrophone sound;
        std::optional<PrivateDBus> bus;
        if (overTheBus)
            bus.emplace();
        const QProcessEnvironment environment = sound.environment(home.environment(bus ? bus->address() : QString()));
        AppProcess app(environment);
        app.start();
        ASSERT_TRUE(app.waitForLine(kStartedUp)) << app.rawOutput().toStdString();
        for (const QString& entry : entries) {
            SCOPED_TRACE(entry.toStdString());
            AppProcess launcher(environment);
            launcher.start({u"--action="_s + entry});
            ASSERT_TRUE(launcher.waitForExit());
            EXPECT_EQ(launcher.exitCode(), 0) << launcher.rawOutput().toStdString();
            EXPECT_EQ(launcher.countStartingWith(u"[AppRuntime] another instance is running; handed over action="_s +
                                                 entry + u" delivered=true"_s),
                      1)
                << launcher.rawOutput().toStdString();
            EXPECT_TRUE(app.waitForLine(u"[DesktopActions] launcher action="_s + entry)) << app.rawOutput().toStdString();
            // Each entry's request is answered before the next one comes.
            EXPECT_TRUE(app.waitForLineStartingWith(u"[RecordingControl] origin=shortcuts action="_s +
                                                    (entry.contains(u"meeting"_s) ? u"meeting."_s : u"record."_s) +
                                                    entry.section(u'-', 0, 0)))
                << app.rawOutput().toStdString();
        }
        LocalApiProgramHome::endProgram(app);
    }
}
