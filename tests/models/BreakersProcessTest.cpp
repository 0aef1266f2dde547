/*
 * Checks what DeviceMemoryUtil does with an in-flight sentinel (flag, start time and owner pid)
 * that an earlier process left in the settings. Constructing the object runs the audit, so the
 * tests prepare settings, processes and report files first, construct it, then read back the
 * settings and the log. One test takes its sentinel from a real child killed with SIGKILL and
 * audits a copy of that settings file per case. Another seeds a fake store with the pid of a
 * process that is still running. The last asks the live-instance check directly about ids it must
 * refuse.
 */
#include "models/DeviceMemoryUtil.h"
#include "support/HangBound.h"

#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/process/ProcessInstances.h"
#include "platform/settings/QSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Also the name handed to crashReportsIn. reportNaming() repeats it as literal text in app_name,
// so the two have to change together.
const QString kChildName = u"breaker_child"_s;

// The time has a resolution of one second, so two calls within the same second give the same name.
// Reports of different cases therefore live in different folders.
QString reportName() {
    return kChildName + u'-' + QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd-HHmmss"_s) + u".ips"_s;
}

// Two JSON objects one after the other: a one-line header, then a body holding the pid. For pid
// 4242 the body starts with "pid" : 4242.
QByteArray reportNaming(qint64 pid) {
    return "{\"app_name\":\"breaker_child\",\"bug_type\":\"309\"}\n{\n  \"pid\" : " + QByteArray::number(pid) +
           ",\n  \"exception\" : {\"signal\" : \"SIGSEGV\"}\n}\n";
}

// A failed ASSERT here returns from this helper and not from the calling test, which goes on with
// the failure recorded. Truncating an existing file replaces its content but keeps the file
// itself, and with it the birth time.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// As the crash handler writes a report: under a hidden name, then renamed.
void writeReport(const QString& folder, const QByteArray& content) {
    // Taken once and kept: a second call could fall into the next second, and the rename would
    // then join two different names.
    const QString name = reportName();
    writeFile(folder + u"/."_s + name, content);
    ASSERT_TRUE(QFile::rename(folder + u"/."_s + name, folder + u'/' + name));
}

// File times come from the kernel's coarse clock, which can lag the wall
// clock by a tick: a report written within that tick of the child's start
// would be stamped before it. Waits until a new file is stamped after
// `referenceSeconds` (seconds since 2001, as the sentinel keeps them).
void waitUntilFilesAreStampedAfter(const QString& folder, double referenceSeconds) {
    // Unix time of 2001-01-01 00:00 UTC, subtracted to bring file times onto the sentinel's scale.
    constexpr double kUnixSecondsAt2001 = 978307200.0;
    // An invalid time counts as late enough, because a file system that records no birth time
    // would otherwise hold the loop until its deadline. A time of 978307205500 ms becomes 5.5 and
    // passes a reference of 5.2.
    const auto stampedAfter = [&](const QDateTime& time) {
        return !time.isValid() || time.toMSecsSinceEpoch() / 1000.0 - kUnixSecondsAt2001 > referenceSeconds;
    };
    const QString probe = folder + u"/.stamp-probe"_s;
    // Running out of time ends the wait without a failure of its own; the caller's later checks
    // have to show the effect.
    const QDeadlineTimer deadline(10'000);
    for (;;) {
        // The probe has to be a new file each round. Rewriting the old one would renew its
        // modification time but leave the birth time of the first round.
        QFile::remove(probe);
        writeFile(probe, "probe");
        const QFileInfo info(probe);
        if ((stampedAfter(info.lastModified()) && stampedAfter(info.birthTime())) || deadline.hasExpired())
            break;
        QThread::msleep(1);
    }
    QFile::remove(probe);
}

// Keeps the order of the lines, so comparing the result with a one-element list also proves that
// the audit logged nothing else under this prefix.
QStringList breakerLogLines(const LogCapture& log) {
    QStringList lines = log.lines();
    lines.removeIf([](const QString& line) { return !line.startsWith(u"DeviceMemoryUtil: "_s); });
    return lines;
}

class BreakerProcessTest : public ::testing::Test {
protected:
    // Starts the child over the settings file, waits until its sentinel is
    // written, kills it with SIGKILL and reaps it; its pid.
    qint64 runAndKillChild(const QString& settingsPath) {
        // The child must be reaped before the audit runs, since a killed process that nobody has
        // waited for still occupies its pid.
        QProcess child;
        child.setProgram(QString::fromUtf8(BREAKER_CHILD_PATH));
        child.setArguments({settingsPath});
        child.start();
        EXPECT_TRUE(child.waitForStarted(kHangBoundMs));
        QByteArray output;
        const QDeadlineTimer deadline(kHangBoundMs);
        // Output is collected across reads because the marker may arrive in pieces, such as "rea"
        // and then "dy\n". The loop also ends when the child exits early or time runs out, and the
        // check after it reports either.
        while (!output.contains("ready\n") && !deadline.hasExpired() && child.state() == QProcess::Running) {
            // At least 1 ms: the deadline may pass between the loop condition and this call.
            child.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
            output += child.readAllStandardOutput();
        }
        EXPECT_TRUE(output.contains("ready\n")) << "the child never got ready";
        // Read before the kill, because QProcess reports pid 0 once the process has finished.
        const qint64 pid = child.processId();
        child.kill();
        EXPECT_TRUE(child.waitForFinished(kHangBoundMs));
        // QProcess reports death by a signal as CrashExit. A normal exit would mean the child
        // ended by itself and the sentinel is not that of a killed process.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        return pid;
    }

    // A live process running `program` under the file name `name`.
    struct LiveProcess {
        // Held by pointer because a QProcess can be neither copied nor moved, while this struct is
        // returned by value.
        std::unique_ptr<QProcess> process;
        qint64 pid = 0;
    };
    // The argument is the number of seconds to sleep, long enough for the process to be alive
    // during the audit. Callers end it earlier with stop().
    LiveProcess startSleeping(const QString& program, const QString& expectedName) {
        LiveProcess live{std::make_unique<QProcess>(), 0};
        live.process->setProgram(program);
        live.process->setArguments({u"30"_s});
        live.process->start();
        EXPECT_TRUE(live.process->waitForStarted(kHangBoundMs));
        live.pid = live.process->processId();
        // Started means exec'd, but the wait still bounds a slow machine.
        const QDeadlineTimer deadline(kHangBoundMs);
        while (ProcessInstances::executableFileName(live.pid) != expectedName && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        EXPECT_EQ(ProcessInstances::executableFileName(live.pid), expectedName);
        return live;
    }
    static void stop(LiveProcess& live) {
        live.process->kill();
        live.process->waitForFinished(10'000);
    }

    // Uses the real process lookup but reads reports from the given folder, so crash reports lying
    // elsewhere on the machine cannot affect a test.
    DeviceMemoryUtil::Environment realSources(const QString& reportsFolder) {
        return {&DeviceMemoryUtil::isOtherLiveInstanceOfThisProgram,
                DeviceMemoryUtil::crashReportsIn(LinuxFileOps::shared(), reportsFolder, kChildName), u"1.0"_s};
    }

    TempDir root;
    const DeviceMemoryUtil::EngineKeys& qwen = DeviceMemoryUtil::qwen3ASR17BMLX();
};

// The next audit after a SIGKILL: without a report of that very process,
// written after the sentinel's start, nothing is counted.
TEST_F(BreakerProcessTest, killedChildCountsAsACrashOnlyWithItsOwnNewerReport) {
    // Each value other than confirming lacks one thing the confirming report has: the file itself,
    // a time after the start, the right pid, or a visible name.
    enum class Report { none, confirming, older, anotherPid, hidden };
    struct Case {
        const char* name;
        Report report;
    };
    // The order matters, because cases[2] is used below as the case with the older report.
    const Case cases[] = {
        {"no report", Report::none},
        {"report naming the pid, written after the start", Report::confirming},
        {"report older than the start", Report::older},
        {"report of another pid", Report::anotherPid},
        {"hidden file naming the pid", Report::hidden},
    };
    const auto folderOf = [this](const Case& c) { return root.file(QString::fromLatin1(c.name).replace(u' ', u'_')); };
    for (const Case& c : cases)
        ASSERT_TRUE(QDir().mkpath(folderOf(c)));
    // Made before the child starts, so its birth time is older than the
    // sentinel; its content and modification time are set once the pid is known.
    const QString olderReport = folderOf(cases[2]) + u'/' + reportName();
    writeFile(olderReport, "{}");
    // Kept so that the modification time can be put back after the file is rewritten with the
    // child's pid.
    const QDateTime olderTime = QFileInfo(olderReport).lastModified();

    const QString settingsPath = root.file(u"child.ini"_s);
    const qint64 pid = runAndKillChild(settingsPath);
    ASSERT_GT(pid, 0);
    {
        const QSettingsStore left(settingsPath);
        // Establishes that the child really left a full sentinel; otherwise its absence after the
        // audit would prove nothing.
        ASSERT_EQ(left.boolValue(qwen.flag), true);
        ASSERT_EQ(left.intValue(qwen.owner), pid);
        ASSERT_GT(left.doubleValue(qwen.since, 0.0), 0.0);
        // Must come before the reports are written. Without it the reports with a wrong pid or a
        // hidden name could be rejected for their age, and their cases would pass for the wrong
        // reason.
        waitUntilFilesAreStampedAfter(root.path(), left.doubleValue(qwen.since, 0.0));
    }

    for (const Case& c : cases) {
        const QString folder = folderOf(c);
        switch (c.report) {
        case Report::none:
            break;
        case Report::confirming:
            writeReport(folder, reportNaming(pid));
            break;
        case Report::older: {
            writeFile(olderReport, reportNaming(pid));
            QFile file(olderReport);
            // Setting a file time needs an open file, and ReadWrite opens it without discarding
            // the content just written.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(olderTime, QFileDevice::FileModificationTime));
            break;
        }
        case Report::anotherPid:
            writeReport(folder, reportNaming(pid + 1));
            break;
        case Report::hidden:
            writeFile(folder + u"/."_s + reportName(), reportNaming(pid));
            break;
        }
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString casePath = root.file(QString::fromLatin1(c.name).replace(u' ', u'_') + u".ini"_s);
        // The audit clears the sentinel, so each case works on its own copy of the file the child
        // left.
        ASSERT_TRUE(QFile::copy(settingsPath, casePath));
        LogCapture log;
        {
            // The inner scope ends the audit and its store before the file is opened again, so the
            // checks below see what reached the disk.
            QSettingsStore settings(casePath);
            DeviceMemoryUtil nextLaunch(settings, SystemClock::shared(), realSources(folderOf(c)));
        }

        const QSettingsStore onDisk(casePath);
        // The sentinel goes in all five cases, counted or not; the cases differ in failCount and
        // the log line.
        EXPECT_FALSE(onDisk.contains(qwen.flag));
        EXPECT_FALSE(onDisk.contains(qwen.since));
        EXPECT_FALSE(onDisk.contains(qwen.owner));
        if (c.report == Report::confirming) {
            EXPECT_EQ(onDisk.intValue(qwen.failCount), 1);
            EXPECT_EQ(breakerLogLines(log), QStringList{u"DeviceMemoryUtil: crash report confirms qwen3ASR17BMLX died "
                                                     u"mid-operation — failCount → 1"_s});
        } else {
            // Not counting leaves the key absent and does not store a zero.
            EXPECT_FALSE(onDisk.contains(qwen.failCount));
            EXPECT_EQ(breakerLogLines(log),
                      QStringList{u"DeviceMemoryUtil: stale qwen3ASR17BMLX in-flight flag (pid=%1) with no crash "
                                  u"report for that process — killed, not crashed (or another process crashed); not "
                                  u"counting"_s.arg(pid)});
        }
    }
}

// Only another instance of this program protects its sentinel: a live
// process under our executable's file name (a copy elsewhere counts), not a
// live process of another program that happens to have the id.
TEST_F(BreakerProcessTest, sentinelOfALiveCopyOfThisProgramStays) {
    const std::optional<QString> ownName = ProcessInstances::ownExecutableFileName();
    ASSERT_TRUE(ownName.has_value());
    const QString sleep = QStandardPaths::findExecutable(u"sleep"_s);
    ASSERT_FALSE(sleep.isEmpty());
    ASSERT_TRUE(QDir().mkpath(root.file(u"elsewhere"_s)));
    const QString copy = root.file(u"elsewhere/"_s + *ownName);
    // Both cases run the content of sleep, so the file name is what tells them apart.
    ASSERT_TRUE(QFile::copy(sleep, copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Stays empty, so no report can turn either case into a counted crash.
    const QString reports = root.file(u"DiagnosticReports"_s);
    ASSERT_TRUE(QDir().mkpath(reports));

    struct Case {
        const char* name;
        QString program;
        QString executableName;
        bool stays;
    };
    const Case cases[] = {
        {"a copy of this program", copy, *ownName, true},
        {"another program", sleep, QFileInfo(sleep).fileName(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveProcess live = startSleeping(c.program, c.executableName);
        FakeSettingsStore settings;
        // Converts Unix seconds to seconds since 2001, the scale of the stored start time.
        const double start = SystemClock::shared().nowSeconds() - 978'307'200.0;
        settings.seed(qwen.flag, true);
        settings.seed(qwen.since, start);
        settings.seed(qwen.owner, live.pid);
        LogCapture log;

        DeviceMemoryUtil nextLaunch(settings, SystemClock::shared(), realSources(reports));

        EXPECT_EQ(settings.contains(qwen.flag), c.stays);
        EXPECT_EQ(settings.contains(qwen.owner), c.stays);
        EXPECT_FALSE(settings.contains(qwen.failCount));
        const QString line =
            c.stays ? u"DeviceMemoryUtil: qwen3ASR17BMLX in-flight flag belongs to live instance pid=%1 — not "
                      u"clearing, not counting"_s.arg(live.pid)
                    : u"DeviceMemoryUtil: stale qwen3ASR17BMLX in-flight flag (pid=%1) with no crash report for that "
                      u"process — killed, not crashed (or another process crashed); not counting"_s.arg(live.pid);
        EXPECT_EQ(breakerLogLines(log), QStringList{line});
        stop(live);
    }
}

TEST(LiveInstance, thisProcessAndInvalidIdsAreNeverAnotherInstance) {
    // Our own pid is alive under the right name but is not another instance. 0 and -1 name no
    // single process, and 1 << 40 does not fit a 32-bit pid: cut to 32 bits it would become 0.
    for (const qint64 pid : {qint64(::getpid()), qint64(0), qint64(-1), qint64(1) << 40}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(DeviceMemoryUtil::isOtherLiveInstanceOfThisProgram(pid));
    }
}

} // namespace
