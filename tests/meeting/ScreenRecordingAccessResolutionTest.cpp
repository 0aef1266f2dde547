/*
 * Checks how the program learns whether it may record the screen when its own process reads no
 * grant: a fresh copy is started as a child, and its printed answer decides. Shell scripts stand
 * in for that child and run as real processes, so time-outs, signals and the environment take real
 * effect. Rig joins a resolver to a fake access reading and a fake clock, and Gate holds a child
 * back until the test lets it go on. Other tests cover parsing the answer, choosing the next step,
 * sharing a running request and naming error domains.
 */
#include "meeting/capture/ScreenRecordingAccessResolution.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/capture/ErrorDomainAndCode.h"
#include "meeting/RestartToFinishMarker.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Has to equal the key that RestartToFinishMarker::consume reads, or a seeded time goes unnoticed.
const QString kMarkerKey = u"permissionRepair.screenRecordingRestartRequestedAt"_s;
// Where a test is not about the time-out, a loaded machine must not reach it.
constexpr ScreenRecordingProbeTimings kPatient{60.0, 0.5, 0.5};

// A probe child written as a shell script. Every start appends a line to
// "starts" beside it, so a test can count the probes.
class ProbeScript {
public:
    // Puts the recording line ahead of body, so a start is counted even when the body hangs or
    // fails. Closing the file writes out its buffered bytes before a child runs it, and the
    // execute permission lets it be started as a program.
    explicit ProbeScript(const QByteArray& body) {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the probe script");
        file.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/starts\"\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString path() const { return m_dir.file(u"probe"_s); }
    QString file(const QString& name) const { return m_dir.file(name); }
    // One entry per start, holding its arguments; a start without arguments would leave a blank
    // line and not be counted. A missing file means that no child ran.
    QStringList starts() const {
        QFile file(m_dir.file(u"starts"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    TempDir m_dir;
};

struct Rig {
    // The callback reads followsRestart when called, and that field is set after resolver is
    // built, so it must not be called during construction. It captures this, so a Rig must not be
    // copied or moved. Access starts out refused because a granted reading ends the resolution
    // before a child is started.
    explicit Rig(const QString& executable, bool followsRestartToFinish = false,
                 ScreenRecordingProbeTimings timings = kPatient)
        : resolver(ProbingScreenRecordingAccessResolver::Services{
              access, clock, executable, [this] { return followsRestart; }, timings,
              QProcessEnvironment::systemEnvironment()}),
          followsRestart(followsRestartToFinish) {
        access.allowed = false;
    }
    ScreenRecordingAccess resolve(const QString& reason = u"test"_s) {
        return runTask(resolver.resolveScreenRecordingAccessState(reason));
    }

    // access and clock stand before resolver because it is built on them and keeps reading them:
    // tests move the clock later and expect the resolver to notice. Members are destroyed in
    // reverse order, so both outlive it.
    FakeScreenCaptureAccess access;
    FakeClock clock;
    ProbingScreenRecordingAccessResolver resolver;
    bool followsRestart;
};

// A named pipe the child reads its go from. Held open for reading and
// writing here, so neither side's open blocks and a line written before the
// child reads waits in the pipe.
class Gate {
public:
    // The name must not exist yet, since mkfifo fails on an existing file. When the constructor
    // throws, the destructor does not run, so no invalid descriptor is closed.
    explicit Gate(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        if (::mkfifo(name.constData(), 0600) != 0 || (m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC)) < 0)
            throw std::runtime_error("cannot make the gate");
    }
    ~Gate() { ::close(m_fd); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    // Lets one waiting read in a child go on; a second probe needs a second line. A short write
    // counts as a failure.
    void open(const QByteArray& line) const {
        const QByteArray text = line + '\n';
        if (::write(m_fd, text.constData(), static_cast<size_t>(text.size())) != text.size())
            throw std::runtime_error("cannot write the gate");
    }

private:
    int m_fd = -1;
};

// Signal 0 is checked but not delivered. EPERM means that the process is there but may not be
// signalled; an ended child that nobody has waited for still counts as existing.
bool processExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

// This process reads no grant; what the fresh copy answers decides, and
// only a clean exit with an answer line is an answer.
TEST(ScreenRecordingAccessResolution, classifiesTheFreshChildsAnswer) {
    struct Case {
        const char* name;
        QByteArray body;
        ScreenRecordingAccess expected;
        QString fresh;
    };
    // After the state come two flags: whether the grant is still unread here after a
    // restart-to-finish, and whether the child gave no answer. A grant that the child sees and
    // this process does not means needsRestart; a missing answer is notGranted with the last flag
    // set.
    const ScreenRecordingAccess needsRestart{ScreenRecordingAccessState::needsRestart, false, false};
    const ScreenRecordingAccess denied{ScreenRecordingAccessState::notGranted, false, false};
    const ScreenRecordingAccess unknown{ScreenRecordingAccessState::notGranted, false, true};
    // The last answer line wins, so a grant followed by a denial is a denial. "status 1" and
    // "crash" print a grant first and are still unknown, because the way the child ends is judged
    // as well.
    const Case cases[] = {
        {"granted", "echo screen_recording_preflight=1", needsRestart, u"granted"_s},
        {"denied", "echo screen_recording_preflight=0", denied, u"denied"_s},
        {"a later denial counts", "echo screen_recording_preflight=1; echo noise; echo screen_recording_preflight=0",
         denied, u"denied"_s},
        {"status 1", "echo screen_recording_preflight=1; exit 1", unknown, u"unknown"_s},
        {"crash", "echo screen_recording_preflight=1; kill -SEGV $$", unknown, u"unknown"_s},
        {"no answer line", "echo hello", unknown, u"unknown"_s},
        {"another value", "echo screen_recording_preflight=yes", unknown, u"unknown"_s},
        {"no line feed", "printf screen_recording_preflight=1", needsRestart, u"granted"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeScript script(c.body);
        Rig rig(script.path());
        LogCapture log;
        EXPECT_EQ(rig.resolve(u"settings"_s), c.expected);
        EXPECT_EQ(script.starts(), QStringList{u"--murmurscribe-screen-recording-probe"_s});
        EXPECT_EQ(log.countStartingWith(u"[ScreenRecordingAccess] fresh probe result="_s + c.fresh + u" status="_s), 1);
        EXPECT_EQ(log.lines().last(), u"[ScreenRecordingAccess] state="_s + rawText(c.expected.state) +
                                          u" reason=settings fresh="_s + c.fresh);
    }
}

TEST(ScreenRecordingAccessResolution, grantedPreflightStartsNoProbeAndLogsNothing) {
    ProbeScript script("echo screen_recording_preflight=0");
    Rig rig(script.path());
    rig.access.allowed = true;
    LogCapture log;
    EXPECT_EQ(rig.resolve(), (ScreenRecordingAccess{ScreenRecordingAccessState::granted, false, false}));
    EXPECT_TRUE(script.starts().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ScreenRecordingAccessResolution, childThatCannotStartGivesNoAnswer) {
    TempDir dir;
    Rig rig(dir.file(u"missing program"_s));
    LogCapture log;
    EXPECT_EQ(rig.resolve(), (ScreenRecordingAccess{ScreenRecordingAccessState::notGranted, false, true}));
    EXPECT_EQ(log.countStartingWith(u"[ScreenRecordingAccess] fresh probe could not start: "_s), 1);
    Rig nothing{QString()};
    EXPECT_TRUE(nothing.resolve().noAnswer);
}

// The child sees a fixed PATH and only what tells who the user is and where
// the sound server is: nothing of the rest of this environment.
TEST(ScreenRecordingAccessResolution, childGetsOnlyItsOwnEnvironment) {
    ProbeScript script("env > \"$(dirname \"$0\")/env\"; echo screen_recording_preflight=1");
    FakeScreenCaptureAccess access;
    access.allowed = false;
    FakeClock clock;
    QProcessEnvironment parent;
    parent.insert(u"HOME"_s, u"/home/someone"_s);
    parent.insert(u"USER"_s, u"someone"_s);
    parent.insert(u"XDG_RUNTIME_DIR"_s, u"/run/user/1000"_s);
    parent.insert(u"PULSE_SERVER"_s, u"unix:/run/user/1000/pulse/native"_s);
    parent.insert(u"PATH"_s, u"/opt/evil:/usr/bin"_s);
    parent.insert(u"LD_PRELOAD"_s, u"/opt/evil/lib.so"_s);
    parent.insert(u"SECRET_TOKEN"_s, u"hunter2"_s);
    // The empty callback counts as no restart-to-finish, which is why the child's grant gives
    // needsRestart here.
    ProbingScreenRecordingAccessResolver resolver({access, clock, script.path(), {}, kPatient, parent});
    EXPECT_EQ(runTask(resolver.resolveScreenRecordingAccessState(u"test"_s)).state,
              ScreenRecordingAccessState::needsRestart);
    QFile env(script.file(u"env"_s));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(env.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The shell adds its own working-folder variable.
    lines.removeIf([](const QString& line) { return line.startsWith(u"PWD="_s) || line.startsWith(u"OLDPWD="_s); });
    lines.sort();
    EXPECT_EQ(lines, (QStringList{u"HOME=/home/someone"_s, u"PATH=/usr/bin:/bin:/usr/sbin:/sbin"_s,
                                  u"PULSE_SERVER=unix:/run/user/1000/pulse/native"_s, u"USER=someone"_s,
                                  u"XDG_RUNTIME_DIR=/run/user/1000"_s}));
}

// A child that ignores the request to terminate is killed; the caller gets
// no answer and the child is gone. The wait is shortened here; the
// program's own is 2 s, then 0.5 s after each signal.
TEST(ScreenRecordingAccessResolution, hangingChildIsKilledAndGivesNoAnswer) {
    struct Case {
        const char* name;
        QByteArray body;
    };
    // exec puts sleep in the shell's place under the same process id, so the id written first
    // belongs to the process that gets the signals, and no sleep is left behind. An ignored signal
    // stays ignored across exec, which makes the second case hold out until it is killed.
    const Case cases[] = {
        {"ends on terminate", "echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 600"},
        {"ignores terminate", "echo $$ > \"$(dirname \"$0\")/pid\"; trap '' TERM; exec sleep 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeScript script(c.body);
        Rig rig(script.path(), false, ScreenRecordingProbeTimings{0.25, 0.25, 5.0});
        LogCapture log;
        EXPECT_EQ(rig.resolve(), (ScreenRecordingAccess{ScreenRecordingAccessState::notGranted, false, true}));
        // Reaped by the probe, so not even a zombie is left. (A machine slow
        // enough to end the child before its first line leaves no id.)
        QFile pidFile(script.file(u"pid"_s));
        const QByteArray id = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed() : QByteArray();
        if (!id.isEmpty()) {
            EXPECT_FALSE(processExists(static_cast<pid_t>(id.toLongLong())));
        }
        EXPECT_EQ(log.lines(), (QStringList{
                                   u"[ScreenRecordingAccess] fresh probe timed out after 0.25s — treating as unknown"_s,
                                   u"[ScreenRecordingAccess] state=denied reason=test fresh=unknown"_s}));
    }
    // The default waits add up to the longest that a hanging child should hold up its caller: 2 +
    // 0.5 + 0.5 = 3 s.
    EXPECT_EQ(ScreenRecordingProbeTimings{}.timeoutSeconds + ScreenRecordingProbeTimings{}.terminateGraceSeconds +
                  ScreenRecordingProbeTimings{}.killGraceSeconds,
              3.0);
}

// The probe runs on a worker: the GUI thread keeps turning while the child
// waits, and only its turn lets the child answer.
TEST(ScreenRecordingAccessResolution, probeNeverBlocksTheGuiThread) {
    ProbeScript script("read line < \"$(dirname \"$0\")/gate\"; echo screen_recording_preflight=$line");
    const Gate gate(script.file(u"gate"_s));
    Rig rig(script.path());
    // Fires once the event loop turns inside resolve. If resolve blocked this thread, the gate
    // would stay shut and the child would wait until the 60 s time-out, giving notGranted instead.
    QTimer::singleShot(0, [&gate] { gate.open("1"); });
    EXPECT_EQ(rig.resolve().state, ScreenRecordingAccessState::needsRestart);
}

// One fresh read serves everyone for 2 seconds; callers that come while it
// runs wait for it rather than starting another.
TEST(ScreenRecordingAccessResolution, sharesOneFreshReadForTwoSeconds) {
    ProbeScript script("read line < \"$(dirname \"$0\")/gate\"; echo screen_recording_preflight=1");
    const Gate gate(script.file(u"gate"_s));
    Rig rig(script.path());
    std::optional<ScreenRecordingAccess> first;
    std::optional<ScreenRecordingAccess> second;
    // The references are parameters because a coroutine keeps those in its frame, while captures
    // would live in the lambda object.
    auto resolveInto = [](ProbingScreenRecordingAccessResolver& resolver,
                          std::optional<ScreenRecordingAccess>& into) -> QCoro::Task<> {
        QCoro::Task<ScreenRecordingAccess> resolving = resolver.resolveScreenRecordingAccessState(u"test"_s);
        into = co_await std::move(resolving);
    };
    QCoro::Task<> a = resolveInto(rig.resolver, first);
    QCoro::Task<> b = resolveInto(rig.resolver, second);
    // Both calls are pending before the gate opens, so the second cannot profit from a finished
    // read. Just one line is written, and a second child would stay blocked and show up in starts.
    ASSERT_TRUE(spinUntil([&] { return script.starts().size() == 1; }));
    gate.open("go");
    ASSERT_TRUE(spinUntil([&] { return first && second; }));
    EXPECT_EQ(first->state, ScreenRecordingAccessState::needsRestart);
    EXPECT_EQ(second, first);
    EXPECT_EQ(script.starts().size(), 1);

    // At 1.9 s the read is still shared; 0.1 s later, at 2.0 s, it has run out. The next child
    // blocks on the gate too, so its line is written before resolve is called.
    rig.clock.advance(1.9);
    EXPECT_EQ(rig.resolve().state, ScreenRecordingAccessState::needsRestart);
    EXPECT_EQ(script.starts().size(), 1);

    rig.clock.advance(0.1);
    gate.open("go");
    EXPECT_EQ(rig.resolve().state, ScreenRecordingAccessState::needsRestart);
    EXPECT_EQ(script.starts().size(), 2);
}

// A fresh marker (restart asked for 30 s before this launch): the restart
// did not help, so no restart is offered again, only the settings; the
// explanation is written once however often it is asked.
TEST(ScreenRecordingAccessResolution, grantAfterRestartToFinishPersistsAndIsExplainedOnce) {
    FakeSettingsStore settings;
    const double now = 1'800'000'000.0;
    settings.seed(kMarkerKey, now - 30);
    RestartToFinishMarker::consume(settings, now);
    ProbeScript script("echo screen_recording_preflight=1");
    FakeScreenCaptureAccess access;
    access.allowed = false;
    FakeClock clock;
    // Gets the function and not its present result, so the verdict of the second consume further
    // down reaches this same resolver.
    ProbingScreenRecordingAccessResolver resolver(
        {access, clock, script.path(), &RestartToFinishMarker::launchFollowsRestartToFinish, kPatient, {}});
    LogCapture log;
    const ScreenRecordingAccess persisted{ScreenRecordingAccessState::notGranted, true, false};
    for (int round = 0; round < 3; ++round) {
        // Five seconds is past the 2 s of sharing, so each round starts its own child: three
        // starts, yet one explanation in the log.
        clock.advance(5.0);
        EXPECT_EQ(runTask(resolver.resolveScreenRecordingAccessState(u"regrant_click"_s)), persisted);
    }
    EXPECT_EQ(script.starts().size(), 3);
    EXPECT_EQ(log.count(u"[ScreenRecordingAccess] needs_restart_persisted_after_restart reason=regrant_click — this "
                        u"process still reads no grant after restart-to-finish; no restart offer, no reset — System "
                        u"Settings only"_s),
              1);
    EXPECT_EQ(screenRecordingGrantPlan(persisted, true), ScreenRecordingGrantPlan::openSettings);

    // A marker 601 s old is stale and removed: the same grant asks for a restart.
    settings.seed(kMarkerKey, now - 601);
    log.clear();
    RestartToFinishMarker::consume(settings, now);
    EXPECT_FALSE(settings.contains(kMarkerKey));
    EXPECT_EQ(log.lines(), QStringList{u"[ScreenRecordingAccess] launch follows restart-to-finish marker=stale"_s});
    clock.advance(5.0);
    EXPECT_EQ(runTask(resolver.resolveScreenRecordingAccessState(u"test"_s)).state,
              ScreenRecordingAccessState::needsRestart);
}

// The snapshot works from the last fresh read. Before there is one the token says denied; after
// 12.6 s it gives the age cut down to 12; at 3612.6 s the read no longer counts. Passing true, for
// a grant read by this process, gives granted in spite of the stored needsRestart.
TEST(ScreenRecordingAccessResolution, snapshotCountsAFreshReadForAnHour) {
    ProbeScript script("echo screen_recording_preflight=1");
    Rig rig(script.path());
    EXPECT_EQ(rig.resolver.screenRecordingDiagnosticsToken(false), u"system_audio=denied"_s);
    rig.resolve();
    rig.clock.advance(12.6);
    using Snapshot = ProbingScreenRecordingAccessResolver::Snapshot;
    EXPECT_EQ(rig.resolver.cachedScreenRecordingAccessSnapshot(true),
              (Snapshot{ScreenRecordingAccessState::granted, 0, true}));
    const Snapshot fresh = rig.resolver.cachedScreenRecordingAccessSnapshot(false);
    EXPECT_EQ(fresh.state, ScreenRecordingAccessState::needsRestart);
    EXPECT_NEAR(fresh.freshReadAgeSeconds, 12.6, 1e-6);
    EXPECT_FALSE(fresh.noUsableFreshRead);
    EXPECT_EQ(rig.resolver.screenRecordingDiagnosticsToken(false), u"system_audio=needs_restart fresh_read_age_s=12"_s);
    rig.clock.advance(3600.0);
    EXPECT_EQ(rig.resolver.cachedScreenRecordingAccessSnapshot(false),
              (Snapshot{ScreenRecordingAccessState::notGranted, 0, true}));
}

TEST(ScreenRecordingAccessResolution, parsesOnlyACleanAnswer) {
    struct Case {
        QByteArray output;
        bool normal;
        int status;
        std::optional<bool> expected;
    };
    // The answer line must match exactly: one trailing space spoils it, while undecodable bytes on
    // an earlier line do no harm. A normal exit and status 0 are both required, and empty output
    // is no answer rather than a denial.
    const Case cases[] = {
        {"screen_recording_preflight=1\n", true, 0, true},
        {"screen_recording_preflight=0\n", true, 0, false},
        {"screen_recording_preflight=1\nscreen_recording_preflight=0\n", true, 0, false},
        {"screen_recording_preflight=0\nscreen_recording_preflight=1\n", true, 0, true},
        {"screen_recording_preflight=1\n", true, 1, std::nullopt},
        {"screen_recording_preflight=1\n", false, 0, std::nullopt},
        {"screen_recording_preflight=1 \n", true, 0, std::nullopt},
        {"\xff\xfe\nscreen_recording_preflight=1\n", true, 0, true},
        {"", true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        EXPECT_EQ(parseProbeOutput(c.output, c.normal, c.status), c.expected);
    }
}

TEST(ScreenRecordingGrantPlan, choosesFromTheResolutionAndTheEntry) {
    using S = ScreenRecordingAccessState;
    using P = ScreenRecordingGrantPlan;
    struct Case {
        ScreenRecordingAccess resolution;
        P fromButton;
        P otherEntries;
    };
    // The notGranted rows differ by their flags: after a restart that did not help, the settings
    // are opened; without an answer access is requested but nothing is reset; a definite denial
    // brings the reset as well. needsRestart is the one row where the entry matters: the button
    // just reports, the others open the settings.
    const Case cases[] = {
        {{S::notGranted, true, false}, P::openSettings, P::openSettings},
        {{S::notGranted, false, true}, P::requestOpen, P::requestOpen},
        {{S::notGranted, false, false}, P::resetRequestOpen, P::resetRequestOpen},
        {{S::needsRestart, false, false}, P::reportOnly, P::openSettings},
        {{S::granted, false, false}, P::openSettings, P::openSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.resolution.state).toStdString());
        EXPECT_EQ(screenRecordingGrantPlan(c.resolution, true), c.fromButton);
        EXPECT_EQ(screenRecordingGrantPlan(c.resolution, false), c.otherEntries);
    }
    EXPECT_TRUE(requestsAccess(P::resetRequestOpen));
    EXPECT_TRUE(requestsAccess(P::requestOpen));
    EXPECT_FALSE(requestsAccess(P::openSettings));
    EXPECT_FALSE(requestsAccess(P::reportOnly));
    EXPECT_EQ(rawText(P::resetRequestOpen), u"reset_request_open"_s);
    EXPECT_EQ(rawText(P::reportOnly), u"report_only"_s);
}

TEST(ScreenRecordingGrantRequestGate, laterRequestsWaitForTheRunningOnesState) {
    ScreenRecordingGrantRequestGate gate;
    QList<ScreenRecordingAccessState> heard;
    // The first caller gets true and owns the run; its own callback is not called, which is why
    // heard ends up with two entries and not three. The third callback writes granted whatever it
    // receives, which shows that waiting callers are answered in the order they came.
    EXPECT_TRUE(gate.begin([&](ScreenRecordingAccessState s) { heard.append(s); }));
    EXPECT_FALSE(gate.begin([&](ScreenRecordingAccessState s) { heard.append(s); }));
    EXPECT_FALSE(gate.begin([&](ScreenRecordingAccessState) { heard.append(ScreenRecordingAccessState::granted); }));
    EXPECT_TRUE(heard.isEmpty());
    gate.finish(ScreenRecordingAccessState::needsRestart);
    EXPECT_EQ(heard, (QList{ScreenRecordingAccessState::needsRestart, ScreenRecordingAccessState::granted}));
    EXPECT_TRUE(gate.isRunning());
    // After the finish, before the owner's reset: answered at once.
    EXPECT_FALSE(gate.begin([&](ScreenRecordingAccessState s) { heard.append(s); }));
    EXPECT_EQ(heard.size(), 3);
    EXPECT_EQ(heard.last(), ScreenRecordingAccessState::needsRestart);
    // Until this call the finished state stays stored and answers newcomers; afterwards the next
    // caller owns a new run.
    gate.reset();
    EXPECT_FALSE(gate.isRunning());
    EXPECT_EQ(gate.resolvedState(), std::nullopt);
    EXPECT_TRUE(gate.begin());
}

TEST(ScreenRecordingAccessResolution, namesErrorDomainsByCategory) {
    struct Case {
        QStringView domain;
        QString category;
    };
    // The short name "sck" is accepted as well as the full domain. The app's own CaptureError
    // counts with or without its prefix, and unknown or empty domains fall under "other".
    const Case cases[] = {
        {u"com.apple.ScreenCaptureKit.SCStreamErrorDomain", u"sck"_s},
        {u"sck", u"sck"_s},
        {u"AVFoundationErrorDomain", u"avfoundation"_s},
        {u"NSCocoaErrorDomain", u"cocoa"_s},
        {u"NSOSStatusErrorDomain", u"osstatus"_s},
        {u"NSPOSIXErrorDomain", u"posix"_s},
        {u"SystemAudioCapture", u"app"_s},
        {u"MeetingCoordinator", u"app"_s},
        {u"CaptureError", u"app"_s},
        {u"Murmurscribe.CaptureError", u"app"_s},
        {u"NSURLErrorDomain", u"other"_s},
        {u"", u"other"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain.toString().toStdString());
        EXPECT_EQ(errorDomainCategory(c.domain), c.category);
    }
}

TEST(ScreenRecordingAccessResolution, stateRawTextsRoundTrip) {
    for (const ScreenRecordingAccessState state : {ScreenRecordingAccessState::granted,
                                                   ScreenRecordingAccessState::needsRestart,
                                                   ScreenRecordingAccessState::notGranted})
        EXPECT_EQ(screenRecordingAccessStateFromRaw(rawText(state)), state);
    // The text for notGranted is "denied", not the enumerator's name, and that name is not
    // accepted when reading back.
    EXPECT_EQ(rawText(ScreenRecordingAccessState::notGranted), u"denied"_s);
    EXPECT_EQ(screenRecordingAccessStateFromRaw(u"notGranted"), std::nullopt);
}
