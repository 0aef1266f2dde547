// The stall reporter of the real program, on a private home: a developer's
// request blocks the GUI thread, and the watchdog's thread reports (or does
// not report) the stall.
#include "app/localapi/LocalApiProgramHome.h"
#include "support/TestFiles.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kStallUnresponsivePrefix = u"[StallWatchdog] Main thread unresponsive for "_s;
const QString kStallRecoveredPrefix = u"[StallWatchdog] Main thread recovered after "_s;

QString stallDebugLine(int seconds) {
    return u"[StallWatchdog] Debug: blocking the main thread for %1s (debugSimulateMainThreadStallSeconds)"_s.arg(
        seconds);
}

QString stallFile(const IsolatedHome& home) {
    return home.home.file(u"state/Murmurscribe/Diagnostics/main-thread-stalls.json"_s);
}

// The stored records; none when the file is missing or is no list.
QJsonArray stallRecords(const IsolatedHome& home) {
    QFile file(stallFile(home));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

QByteArray stallSettingsText(const IsolatedHome& home) {
    return readFileBytes(home.settingsFile());
}

// The program's reply to one status request of the local API, which the GUI
// thread answers: it comes only once the GUI thread runs again.
bool stallStatusAnswered(const IsolatedHome& home) {
    QProcess client;
    client.setProgram(u"python3"_s);
    client.setArguments({QStringLiteral(LOCALAPI_CLIENT_SCRIPT), LocalApiProgramHome::discoveryFile(home), u"each"_s});
    client.start();
    client.waitForStarted(kHangBoundMs);
    client.write(R"({"id":1,"method":"status"})"
                 "\n");
    client.closeWriteChannel();
    if (!client.waitForFinished(kHangBoundMs)) {
        client.kill();
        client.waitForFinished();
        return false;
    }
    return client.exitCode() == 0 && client.readAllStandardOutput().contains("\"result\"");
}

// The stall lines from the debug block's own line on: a start-up slowed by a
// loaded machine may have stalls of its own before it, which are not the
// block's.
QStringList stallLinesFromBlock(AppProcess& app, const QString& debugLine) {
    const QStringList lines = app.lines().filter(u"[StallWatchdog]"_s);
    const qsizetype from = lines.indexOf(debugLine);
    return from < 0 ? QStringList() : lines.mid(from);
}

qsizetype stallCountStartingWith(const QStringList& lines, const QString& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); });
}

void stallTerminate(AppProcess& app) {
    app.sendSignal(SIGTERM);
    EXPECT_TRUE(app.waitForExit());
}

} // namespace

TEST(StallReporterExecutable, anEightSecondBlockIsOneStallWithItsStackThatRecovers) {
    IsolatedHome home;
    home.writeSettings("[General]\ndebugSimulateMainThreadStallSeconds=8\n");
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(stallDebugLine(8))) << app.rawOutput().toStdString();
    ASSERT_TRUE(app.waitForLineStartingWith(kStallRecoveredPrefix)) << app.rawOutput().toStdString();
    const QStringList stallLines = stallLinesFromBlock(app, stallDebugLine(8));
    ASSERT_EQ(stallLines.size(), 3) << stallLines.join(u'\n').toStdString();
    EXPECT_EQ(stallLines[0], stallDebugLine(8));
    EXPECT_TRUE(stallLines[1].startsWith(kStallUnresponsivePrefix)) << stallLines[1].toStdString();
    EXPECT_TRUE(stallLines[1].contains(u"; stack=captured frames="_s)) << stallLines[1].toStdString();
    EXPECT_TRUE(stallLines[2].startsWith(kStallRecoveredPrefix));

    // The recovery is written right after its line.
    QDeadlineTimer deadline(kHangBound);
    auto recovered = [&] {
        const QJsonArray records = stallRecords(home);
        return !records.isEmpty() && records.last().toObject().value(u"recovered"_s).toBool();
    };
    while (!recovered() && !deadline.hasExpired())
        app.collectFor(50ms);
    const QJsonArray records = stallRecords(home);
    ASSERT_FALSE(records.isEmpty());
    // The block's record is the newest.
    const QJsonObject record = records.last().toObject();
    EXPECT_TRUE(record.value(u"recovered"_s).toBool());
    EXPECT_GT(record.value(u"durationSeconds"_s).toDouble(), 5.0);
    EXPECT_EQ(record.value(u"stackStatus"_s).toString(), u"captured"_s);
    const QJsonArray frames = record.value(u"frames"_s).toArray();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(frames.first().toString().startsWith(u"#0 "_s)) << frames.first().toString().toStdString();
    // The sample shows the GUI thread asleep in the block.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const QJsonValue& frame) { return frame.toString().contains(u"nanosleep"_s); }))
        << QJsonDocument(frames).toJson().toStdString();
    EXPECT_FALSE(stallSettingsText(home).contains("debugSimulateMainThreadStallSeconds"));
    stallTerminate(app);
    EXPECT_EQ(stallCountStartingWith(stallLinesFromBlock(app, stallDebugLine(8)), kStallUnresponsivePrefix), 1);
}

TEST(StallReporterExecutable, aThreeSecondBlockIsNoStall) {
    IsolatedHome home;
    home.writeSettings("[General]\nlocalAPIEnabled=true\ndebugSimulateMainThreadStallSeconds=3\n");
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLineStartingWith(LocalApiProgramHome::kListeningPrefix)) << app.rawOutput().toStdString();
    ASSERT_TRUE(app.waitForLine(stallDebugLine(3))) << app.rawOutput().toStdString();
    // Answered only after the block: a stall over the threshold would have
    // been reported by the watchdog's thread while the block lasted.
    ASSERT_TRUE(stallStatusAnswered(home));
    const QStringList fromBlock = stallLinesFromBlock(app, stallDebugLine(3));
    EXPECT_EQ(stallCountStartingWith(fromBlock, kStallUnresponsivePrefix), 0) << app.rawOutput().toStdString();
    EXPECT_EQ(stallCountStartingWith(fromBlock, kStallRecoveredPrefix), 0);
    // No stall before the block either: then no record may exist.
    if (app.countStartingWith(kStallUnresponsivePrefix) == 0) {
        EXPECT_TRUE(stallRecords(home).isEmpty());
    }
    EXPECT_FALSE(stallSettingsText(home).contains("debugSimulateMainThreadStallSeconds"));
    stallTerminate(app);
    EXPECT_EQ(stallCountStartingWith(stallLinesFromBlock(app, stallDebugLine(3)), kStallUnresponsivePrefix), 0);
}
