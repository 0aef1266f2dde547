// The real program's launch audit of the engines' in-flight sentinels.
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Launches the real program on settings that hold three in-flight sentinels, and checks its log
// and the settings it leaves. The sentinels name a crashed process, a killed one and a live one,
// and a single crash report names the first. Settings, report and live process must all be in
// place before the launch, and the live process must outlast the program's exit. Sentinel times
// are Unix seconds less this offset.
constexpr double kReferenceDateOffset = 978'307'200.0;

// A pid that no process has any more: a child that ran and was reaped.
qint64 pidOfAFinishedProcess() {
    QProcess done;
    done.start(QStandardPaths::findExecutable(u"true"_s), {});
    if (!done.waitForStarted(kHangBoundMs))
        return 0;
    // Read before the wait for the end: QProcess gives 0 once its process has finished. The
    // callers also take 0 as "could not start".
    const qint64 pid = done.processId();
    done.waitForFinished(kHangBoundMs);
    return pid;
}

QByteArray breakersReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Virevid gets the crashed pid and must count one failure; SenseVoice gets the killed pid and must
// be cleared without a count; Qwen gets the live pid and must stay untouched.
TEST(BreakersExecutable, launchCountsOnlyTheCrashAReportConfirmsAndKeepsALiveInstancesSentinel) {
    IsolatedHome home;
    const QString executableName = QFileInfo(QStringLiteral(MURMURSCRIBE_EXECUTABLE)).fileName();
    const qint64 crashed = pidOfAFinishedProcess();
    const qint64 killed = pidOfAFinishedProcess();
    ASSERT_GT(crashed, 0);
    ASSERT_GT(killed, 0);

    // Another instance of the program, as a copy under its file name.
    const QString copy = home.home.file(u"elsewhere/"_s + executableName);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    // A copy of `sleep` does nothing but stay alive, while its /proc entry shows the program's
    // file name.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess other;
    other.start(copy, {u"60"_s});
    ASSERT_TRUE(other.waitForStarted(kHangBoundMs));
    const qint64 live = other.processId();
    const QDeadlineTimer execed(kHangBoundMs);
    // Until the exec shows, the link names some other file and the process would not pass for an
    // instance. Both sides are canonical, so a symlink in the temporary path does no harm; the
    // assertion after the loop tells success from a time-out.
    while (QFileInfo(u"/proc/%1/exe"_s.arg(live)).canonicalFilePath() != QFileInfo(copy).canonicalFilePath() &&
           !execed.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_EQ(QFileInfo(u"/proc/%1/exe"_s.arg(live)).canonicalFilePath(), QFileInfo(copy).canonicalFilePath());

    // One minute ago, so that the sentinels are older than the report. At Unix time 1'800'000'000
    // this gives 821'692'740.
    const double since = QDateTime::currentSecsSinceEpoch() - kReferenceDateOffset - 60.0;
    // Fixed notation keeps the seconds; the default six digits would turn 821692740 into
    // 8.21693e+08.
    const QByteArray sinceText = QByteArray::number(since, 'f', 3);
    // Only Virevid starts with a clean-run count, since the confirmed crash must remove it.
    home.writeSettings("[General]\n"
                       "virevidMetalInFlight=true\nvirevidMetalInFlightSince=" + sinceText +
                       "\nvirevidMetalInFlightPID=" + QByteArray::number(crashed) +
                       "\nvirevidMetalCleanRunCount=3\n"
                       "senseVoiceMLXInFlight=true\nsenseVoiceMLXInFlightSince=" + sinceText +
                       "\nsenseVoiceMLXInFlightPID=" + QByteArray::number(killed) +
                       "\nqwenMLXInFlight=true\nqwenMLXInFlightSince=" + sinceText +
                       "\nqwenMLXInFlightPID=" + QByteArray::number(live) + "\n");
    // The crash handler's report of the crashed process.
    const QString reports = home.home.file(u"state/Murmurscribe/DiagnosticReports"_s);
    ASSERT_TRUE(QDir().mkpath(reports));
    const QString name =
        executableName + u'-' + QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd-HHmmss"_s) + u".ips"_s;
    {
        // The block closes the file, so the report is fully written before the program starts.
        QFile report(reports + u'/' + name);
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("{\"app_name\":\"murmurscribe\"}\n{\"pid\": " + QByteArray::number(crashed) + "}\n");
    }

    AppProcess app(home.environment());
    app.start();
    // The audit runs Virevid, then SenseVoice, then Qwen3-ASR.
    const QString keptLine = u"DeviceMemoryUtil: qwen3ASR17BMLX in-flight flag belongs to live instance pid=%1 — not "
                             u"clearing, not counting"_s.arg(live);
    ASSERT_TRUE(app.waitForLine(keptLine)) << app.rawOutput().toStdString();
    // The Qwen line is the last of the audit, so the two earlier lines are already in the output
    // and need no wait.
    EXPECT_EQ(app.count(u"DeviceMemoryUtil: crash report confirms virevidMetal died mid-operation — failCount → 1"_s),
              1);
    EXPECT_EQ(app.count(u"DeviceMemoryUtil: stale senseVoiceMLX in-flight flag (pid=%1) with no crash report for "
                        u"that process — killed, not crashed (or another process crashed); not counting"_s.arg(killed)),
              1);
    // One line for each engine: none is reported twice.
    EXPECT_EQ(app.countStartingWith(u"DeviceMemoryUtil: "_s), 3);
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s));
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitCode(), 0);
    // Killed only now, so that its pid was alive during both the audit and the program's exit.
    other.kill();
    other.waitForFinished(10'000);

    // Opened after the exit, to read what the program finally left on disk.
    QSettings settings(home.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(u"virevidMetalFailCount"_s).toString(), u"1"_s);
    EXPECT_FALSE(settings.contains(u"virevidMetalCleanRunCount"_s));
    EXPECT_FALSE(settings.contains(u"virevidMetalInFlight"_s));
    EXPECT_FALSE(settings.contains(u"senseVoiceMLXInFlightPID"_s));
    // An uncounted sentinel leaves no fail count at all, not a zero.
    EXPECT_FALSE(settings.contains(u"senseVoiceMLXFailCount"_s));
    EXPECT_EQ(settings.value(u"qwenMLXInFlightPID"_s).toString(), QString::number(live))
        << "the ordered exit clears only this process's sentinels\n"
        << breakersReadAll(home.settingsFile()).toStdString();
    EXPECT_FALSE(settings.contains(u"qwenMLXFailCount"_s));
}

} // namespace
