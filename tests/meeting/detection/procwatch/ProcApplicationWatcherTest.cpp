// The application watcher over the real /proc: copies of `sleep` under the
// executable names of the applications they stand for, started and killed
// between polls that the test drives itself.

#include "meeting/detection/ProcApplicationWatcher.h"

#include "core/Clock.h"
#include "fakes/core/FakeClock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceCollector.h"
#include "support/HangBound.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <semaphore>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace proc_application_watcher_test {

// Copies of `sleep` and the desktop entries naming some of them, in a
// private folder that is also the watcher's only data folder, so that the
// machine's own entries name nothing here.
class ProcWatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_sleep = QStandardPaths::findExecutable(u"sleep"_s);
        ASSERT_FALSE(m_sleep.isEmpty()) << "the sleep tool is needed";
        ASSERT_TRUE(QDir().mkpath(m_dir.file(u"bin"_s)));
        ASSERT_TRUE(QDir().mkpath(m_dir.file(u"data/applications"_s)));
    }

    void TearDown() override {
        for (const std::unique_ptr<QProcess>& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString dataFolder() const { return m_dir.file(u"data"_s); }

    // A unique name per test run, so that another run's processes (or a
    // parallel test's) never join the application under test.
    QString uniqueName(const QString& stem) const { return u"%1-%2"_s.arg(stem).arg(::getpid()); }

    void writeDesktopEntry(const QString& relativePath, const QByteArray& text) {
        const QString path = m_dir.file(u"data/applications/"_s + relativePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    // A copy of a program in the private folder, under that name.
    QString copyOf(const QString& program, const QString& name) {
        const QString copy = m_dir.file(u"bin/"_s + name);
        if (!QFileInfo::exists(copy)) {
            EXPECT_TRUE(QFile::copy(program, copy)) << name.toStdString();
            EXPECT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
        }
        return copy;
    }

    // Starts a copy of `sleep` named `name`; its pid.
    qint32 startCopy(const QString& name) {
        const QString copy = copyOf(m_sleep, name);
        auto process = std::make_unique<QProcess>();
        process->start(copy, {u"600"_s});
        EXPECT_TRUE(process->waitForStarted()) << name.toStdString();
        const auto pid = static_cast<qint32>(process->processId());
        m_processes.push_back(std::move(process));
        return pid;
    }

    // Kills and reaps it, so that /proc no longer lists it.
    void kill(qint32 pid) {
        for (const std::unique_ptr<QProcess>& process : m_processes) {
            if (process->processId() == pid) {
                process->kill();
                ASSERT_TRUE(process->waitForFinished());
                return;
            }
        }
        FAIL() << "no such child " << pid;
    }

    TempDir m_dir;
    QString m_sleep;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// What the watcher sent, in order.
struct EventLog {
    explicit EventLog(ProcApplicationWatcher& watcher) {
        QObject::connect(&watcher, &ProcApplicationWatcher::applicationLaunched, &watcher,
                         [this](const MeetingEvidenceApplication& application) { launched.push_back(application); });
        QObject::connect(&watcher, &ProcApplicationWatcher::applicationTerminated, &watcher,
                         [this](const MeetingEvidenceApplication& application) { terminated.push_back(application); });
    }
    static std::vector<MeetingEvidenceApplication> ofIdentifier(
        const std::vector<MeetingEvidenceApplication>& events, const QString& identifier) {
        std::vector<MeetingEvidenceApplication> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const MeetingEvidenceApplication& event) { return event.bundleIdentifier == identifier; });
        return found;
    }
    static std::vector<MeetingEvidenceApplication> ofProcess(const std::vector<MeetingEvidenceApplication>& events,
                                                            qint32 pid) {
        std::vector<MeetingEvidenceApplication> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [pid](const MeetingEvidenceApplication& event) { return event.processID == pid; });
        return found;
    }
    std::vector<MeetingEvidenceApplication> launched;
    std::vector<MeetingEvidenceApplication> terminated;
};

bool listsIdentifier(const std::vector<MeetingEvidenceApplication>& running, const QString& identifier) {
    return std::any_of(running.begin(), running.end(),
                       [&](const MeetingEvidenceApplication& application) {
                           return application.bundleIdentifier == identifier;
                       });
}

std::optional<MeetingEvidenceApplication> listedProcess(const std::vector<MeetingEvidenceApplication>& running,
                                                        qint32 pid) {
    const auto found = std::find_if(running.begin(), running.end(),
                                    [pid](const MeetingEvidenceApplication& application) {
                                        return application.processID == pid;
                                    });
    return found == running.end() ? std::nullopt : std::optional<MeetingEvidenceApplication>(*found);
}

// Zoom's meeting helper is an application of its own, with no identifier:
// launched once however often it is seen, and ended by its own exit while
// Zoom runs on. A lower-case name is no meeting helper.
TEST_F(ProcWatchFixture, zoomMeetingHelperIsLaunchedOnceAndEndsOnItsOwn) {
    FakeClock clock;
    ProcApplicationWatcher watcher(clock, {dataFolder()});
    EventLog events(watcher);
    runTask(watcher.pollNow());
    const bool zoomRanBefore = listsIdentifier(watcher.runningApplications(), u"us.zoom.xos"_s);

    const qint32 zoom = startCopy(u"zoom"_s);
    const qint32 helper = startCopy(u"CptHost"_s);
    const qint32 lowerCase = startCopy(u"cpthost"_s);
    for (int poll = 0; poll < 3; ++poll)
        runTask(watcher.pollNow());

    const std::vector<MeetingEvidenceApplication> helperLaunches = EventLog::ofProcess(events.launched, helper);
    ASSERT_EQ(helperLaunches.size(), 1U);
    EXPECT_EQ(helperLaunches.front(), (MeetingEvidenceApplication{helper, std::nullopt, u"CptHost"_s}));
    EXPECT_TRUE(EventLog::ofProcess(events.launched, lowerCase).empty());
    if (!zoomRanBefore) {
        const std::vector<MeetingEvidenceApplication> zoomLaunches = EventLog::ofProcess(events.launched, zoom);
        ASSERT_EQ(zoomLaunches.size(), 1U);
        EXPECT_EQ(zoomLaunches.front(), (MeetingEvidenceApplication{zoom, u"us.zoom.xos"_s, u"zoom"_s}));
    }
    const std::vector<MeetingEvidenceApplication> running = watcher.runningApplications();
    EXPECT_TRUE(listsIdentifier(running, u"us.zoom.xos"_s));
    EXPECT_TRUE(listedProcess(running, helper).has_value());
    EXPECT_FALSE(listedProcess(running, lowerCase).has_value());
    EXPECT_TRUE(EventLog::ofProcess(events.terminated, helper).empty());

    kill(helper);
    runTask(watcher.pollNow());
    const std::vector<MeetingEvidenceApplication> helperEnds = EventLog::ofProcess(events.terminated, helper);
    ASSERT_EQ(helperEnds.size(), 1U);
    EXPECT_EQ(helperEnds.front(), (MeetingEvidenceApplication{helper, std::nullopt, u"CptHost"_s}));
    EXPECT_TRUE(KnownCommunicationApps::namesZoomMeetingProcess(*helperEnds.front().localizedName));
    EXPECT_TRUE(EventLog::ofProcess(events.terminated, zoom).empty());
    EXPECT_FALSE(listedProcess(watcher.runningApplications(), helper).has_value());
    EXPECT_TRUE(listsIdentifier(watcher.runningApplications(), u"us.zoom.xos"_s));
}

// Processes of one identifier are one application: launched with the first,
// shown by the earliest still running, terminated with the last.
TEST_F(ProcWatchFixture, processesOfOneIdentifierAreOneApplicationEndedWithTheLast) {
    // A name longer than the kernel's 15-byte "comm": the executable's own
    // file name must be what finds the entry.
    const QString executable = uniqueName(u"procwatch-conference-tool"_s);
    const QString identifier = uniqueName(u"org.example.Conference"_s);
    writeDesktopEntry(identifier + u".desktop"_s,
                      "[Desktop Entry]\nType=Application\nName=Conference Tool\nExec=" + executable.toUtf8() + " %U\n");
    FakeClock clock;
    ProcApplicationWatcher watcher(clock, {dataFolder()});
    EventLog events(watcher);
    runTask(watcher.pollNow());

    const qint32 first = startCopy(executable);
    const qint32 second = startCopy(executable);
    runTask(watcher.pollNow());
    const MeetingEvidenceApplication firstSeen{first, identifier, u"Conference Tool"_s};
    // Other tests of the machine may launch applications meanwhile: only
    // this test's identifier is looked at.
    ASSERT_EQ(EventLog::ofIdentifier(events.launched, identifier),
              (std::vector<MeetingEvidenceApplication>{firstSeen}));
    EXPECT_EQ(listedProcess(watcher.runningApplications(), first), firstSeen);

    const qint32 third = startCopy(executable);
    kill(first);
    runTask(watcher.pollNow());
    EXPECT_EQ(EventLog::ofIdentifier(events.launched, identifier).size(), 1U) << "a further process launches nothing";
    EXPECT_TRUE(EventLog::ofIdentifier(events.terminated, identifier).empty()) << "the application still runs";
    EXPECT_EQ(listedProcess(watcher.runningApplications(), second),
              (MeetingEvidenceApplication{second, identifier, u"Conference Tool"_s}));

    kill(second);
    runTask(watcher.pollNow());
    EXPECT_TRUE(EventLog::ofIdentifier(events.terminated, identifier).empty());
    kill(third);
    runTask(watcher.pollNow());
    EXPECT_EQ(EventLog::ofIdentifier(events.terminated, identifier),
              (std::vector<MeetingEvidenceApplication>{{third, identifier, u"Conference Tool"_s}}));
    EXPECT_FALSE(listsIdentifier(watcher.runningApplications(), identifier));
}

// A build's or a script's many short commands have no identifier: polls
// that see them come and go send nothing and leave the running list as it
// was.
TEST_F(ProcWatchFixture, shortShellCommandsDuringAWatchSendNothing) {
    const QString executable = uniqueName(u"procwatch-steady-tool"_s);
    const QString identifier = uniqueName(u"org.example.Steady"_s);
    writeDesktopEntry(identifier + u".desktop"_s,
                      "[Desktop Entry]\nType=Application\nName=Steady\nExec=" + executable.toUtf8() + "\n");
    const QString shell = QStandardPaths::findExecutable(u"sh"_s);
    ASSERT_FALSE(shell.isEmpty()) << "a shell is needed";
    const qint32 steady = startCopy(executable);

    FakeClock clock;
    ProcApplicationWatcher watcher(clock, {dataFolder()});
    EventLog events(watcher);
    runTask(watcher.pollNow());
    const std::optional<MeetingEvidenceApplication> before = listedProcess(watcher.runningApplications(), steady);
    ASSERT_TRUE(before.has_value());

    // The script and one of its commands run under names of their own, so
    // that no process of the machine makes them an application already.
    const QString script = copyOf(shell, uniqueName(u"procwatch-script"_s));
    const QString command = copyOf(QStandardPaths::findExecutable(u"true"_s), uniqueName(u"procwatch-command"_s));
    // At least 200 rounds of commands, and never done before the test says
    // so: every poll below runs while commands start and end.
    const QString stop = m_dir.file(u"stop"_s);
    QProcess loop;
    loop.start(script, {u"-c"_s,
                        u"i=0; while [ $i -lt 200 ] || [ ! -e \"$1\" ]; do sh -c true; \"$2\"; i=$((i+1)); done; "
                        u"echo $i"_s,
                        u"sh"_s, stop, command});
    ASSERT_TRUE(loop.waitForStarted());
    for (int poll = 0; poll < 20; ++poll)
        runTask(watcher.pollNow());
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(loop.waitForFinished());
    EXPECT_GE(loop.readAllStandardOutput().trimmed().toInt(), 200);
    runTask(watcher.pollNow());

    // Other tests of the machine may launch applications meanwhile; none of
    // the script's processes may be one.
    const QString shellName = QFileInfo(QFileInfo(shell).canonicalFilePath()).fileName();
    for (const auto* list : {&events.launched, &events.terminated}) {
        for (const MeetingEvidenceApplication& event : *list) {
            SCOPED_TRACE(event.localizedName.value_or(QString()).toStdString());
            const QString names[] = {shellName, u"sh"_s, QFileInfo(script).fileName(),
                                     QFileInfo(command).fileName()};
            for (const QString& name : names)
                EXPECT_NE(event.localizedName, name);
            EXPECT_NE(event.processID, static_cast<qint32>(loop.processId()));
        }
    }
    EXPECT_EQ(listedProcess(watcher.runningApplications(), steady), before);
}

// An application installed while its process already runs: once its entry
// appears, the next poll names the process and launches the application.
TEST_F(ProcWatchFixture, namesARunningProcessOnceItsDesktopEntryAppears) {
    const QString executable = uniqueName(u"procwatch-installed-tool"_s);
    const QString identifier = uniqueName(u"org.example.Installed"_s);
    const qint32 pid = startCopy(executable);
    FakeClock clock;
    ProcApplicationWatcher watcher(clock, {dataFolder()});
    EventLog events(watcher);
    runTask(watcher.pollNow());
    runTask(watcher.pollNow());
    EXPECT_FALSE(listedProcess(watcher.runningApplications(), pid).has_value()) << "no identifier yet";

    writeDesktopEntry(identifier + u".desktop"_s,
                      "[Desktop Entry]\nType=Application\nName=Installed\nExec=" + executable.toUtf8() + "\n");
    // A folder's time can stay within its clock's step: move it on so the
    // change shows on any file system.
    const QString applications = m_dir.file(u"data/applications"_s);
    const qint64 later = QFileInfo(applications).lastModified().toSecsSinceEpoch() + 5;
    const timespec times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(applications).constData(), times, 0), 0);
    runTask(watcher.pollNow());
    const MeetingEvidenceApplication installed{pid, identifier, u"Installed"_s};
    EXPECT_EQ(EventLog::ofIdentifier(events.launched, identifier),
              (std::vector<MeetingEvidenceApplication>{installed}));
    EXPECT_EQ(listedProcess(watcher.runningApplications(), pid), installed);
}

// A started watcher takes stock at once and then polls on every tick of its
// timer; a stopped one holds no timer.
TEST_F(ProcWatchFixture, pollsOnItsTimerAndTakesStockFirst) {
    const QString executable = uniqueName(u"procwatch-timed-tool"_s);
    const QString identifier = uniqueName(u"org.example.Timed"_s);
    writeDesktopEntry(identifier + u".desktop"_s,
                      "[Desktop Entry]\nType=Application\nName=Timed\nExec=" + executable.toUtf8() + "\n");
    const qint32 early = startCopy(executable);
    FakeClock clock;
    ProcApplicationWatcher watcher(clock, {dataFolder()});
    EventLog events(watcher);
    watcher.start();
    ASSERT_TRUE(watcher.isWatching());
    ASSERT_TRUE(spinUntil([&] { return listedProcess(watcher.runningApplications(), early).has_value(); }));
    EXPECT_TRUE(EventLog::ofIdentifier(events.launched, identifier).empty()) << "running before the watch";

    kill(early);
    clock.advance(ProcApplicationWatcher::kPollInterval);
    ASSERT_TRUE(spinUntil([&] { return !EventLog::ofIdentifier(events.terminated, identifier).empty(); }));
    EXPECT_EQ(EventLog::ofIdentifier(events.terminated, identifier),
              (std::vector<MeetingEvidenceApplication>{{early, identifier, u"Timed"_s}}));

    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// Polling beside the evidence captures, the watcher sees launches and ends as
// on its own, and a capture that hangs on their worker holds no poll up.
TEST_F(ProcWatchFixture, pollsBesideTheEvidenceCapturesAndPastAHungOne) {
    const QString executable = uniqueName(u"procwatch-beside-tool"_s);
    const QString identifier = uniqueName(u"org.example.Beside"_s);
    writeDesktopEntry(identifier + u".desktop"_s,
                      "[Desktop Entry]\nType=Application\nName=Beside\nExec=" + executable.toUtf8() + "\n");
    FakeClock clock;
    MeetingEvidenceCollector captures(clock, clock);
    ProcApplicationWatcher watcher(clock, {dataFolder()});
    watcher.pollBesideCaptures(captures);
    EventLog events(watcher);
    runTask(watcher.pollNow());
    const qint32 pid = startCopy(executable);
    runTask(watcher.pollNow());
    EXPECT_EQ(EventLog::ofIdentifier(events.launched, identifier),
              (std::vector<MeetingEvidenceApplication>{{pid, identifier, u"Beside"_s}}));

    auto hung = std::make_shared<std::binary_semaphore>(0);
    RunningTask<std::optional<MeetingEvidenceSnapshot>> capture(
        captures.collect({}, 15.0, [hung](const MeetingEvidenceRequest&) {
            EXPECT_TRUE(hung->try_acquire_for(kHangBound));
            return MeetingEvidenceSnapshot{};
        }));
    kill(pid);
    runTask(watcher.pollNow());
    EXPECT_EQ(EventLog::ofIdentifier(events.terminated, identifier),
              (std::vector<MeetingEvidenceApplication>{{pid, identifier, u"Beside"_s}}));
    EXPECT_FALSE(capture.done());
    hung->release();
    EXPECT_TRUE(spinUntil([&] { return capture.done(); }));
}

// This program is known by its own desktop id, whatever its executable is
// called; no process of it is listed under another.
TEST_F(ProcWatchFixture, thisProgramIsItsOwnDesktopId) {
    FakeClock clock;
    ProcApplicationWatcher watcher(clock, {dataFolder()});
    runTask(watcher.pollNow());
    const std::vector<MeetingEvidenceApplication> running = watcher.runningApplications();
    EXPECT_TRUE(listsIdentifier(running, ApplicationIdentifiers::kOwn.toString()));
    const std::optional<MeetingEvidenceApplication> self = listedProcess(running, static_cast<qint32>(::getpid()));
    if (self) {
        EXPECT_EQ(self->bundleIdentifier, ApplicationIdentifiers::kOwn.toString());
    }
}

} // namespace proc_application_watcher_test
