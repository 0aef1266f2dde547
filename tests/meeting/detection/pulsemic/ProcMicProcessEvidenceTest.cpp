// The resolvers that trace a recording process on this machine, over real
// processes: copies of sleep named as the hosts' executables.

#include "meeting/detection/ProcMicProcessEvidence.h"

#include "meeting/detection/AudioInputProcessSource.h"
#include "MicUsePrintTo.h"
#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace proc_mic_process_evidence_test {
namespace {

// A copy of sleep under `name`, started by the test and ended with it.
class NamedSleeper {
public:
    NamedSleeper(const TempDir& folder, const QString& name) {
        const QString copy = folder.file(name);
        if (!QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), copy))
            throw std::runtime_error("cannot copy sleep");
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.start(copy, {u"600"_s});
        if (!m_process.waitForStarted(kHangBoundMs))
            throw std::runtime_error("cannot start the copy of sleep");
    }
    ~NamedSleeper() {
        m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }
    qint32 pid() const { return static_cast<qint32>(m_process.processId()); }

private:
    QProcess m_process;
};

// The exec that gives the child its executable may still be under way when
// QProcess reports it started.
bool waitForExecutable(const MicProcessResolvers& resolvers, qint32 pid, const QString& name) {
    QDeadlineTimer deadline(kHangBound);
    while (resolvers.localizedNameForPID(pid) != name && !deadline.hasExpired())
        QProcess().waitForFinished(5);
    return resolvers.localizedNameForPID(pid) == name;
}

// Answers as scripted, so the resolvers alone decide the host.
class ScriptedInputProcesses final : public AudioInputProcessSource {
public:
    explicit ScriptedInputProcesses(QList<AudioProcessRecord> records) : m_records(std::move(records)) {}
    std::optional<bool> anyInputDeviceRunning() override { return true; }
    std::optional<QList<AudioProcessRecord>> processes() override { return m_records; }

private:
    QList<AudioProcessRecord> m_records;
};

} // namespace

// The application id is the executable's file name by the table, exactly;
// the name is that file name; the parent is the process that started it.
TEST(ProcMicProcessEvidence, resolvesAProcessByItsExecutableAndParent) {
    struct Case {
        QString executable;
        std::optional<QString> applicationID;
    };
    const Case cases[] = {
        {u"chrome"_s, u"com.google.Chrome"_s},
        {u"firefox-esr"_s, u"org.mozilla.firefox"_s},
        {u"teams"_s, u"com.microsoft.teams"_s},
        {u"Chrome"_s, std::nullopt},
        {u"chrome-helper"_s, std::nullopt},
    };
    const MicProcessResolvers resolvers = procMicProcessResolvers();
    const qint32 ownPid = static_cast<qint32>(QCoreApplication::applicationPid());
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        const NamedSleeper process(folder, c.executable);
        ASSERT_TRUE(waitForExecutable(resolvers, process.pid(), c.executable));
        EXPECT_EQ(resolvers.bundleIdentifierForPID(process.pid()), c.applicationID);
        EXPECT_EQ(resolvers.parentProcessID(process.pid()), ownPid);
    }
}

TEST(ProcMicProcessEvidence, resolvesNothingForProcessesThatAreNotThere) {
    const MicProcessResolvers resolvers = procMicProcessResolvers();
    for (const qint32 pid : {-1, 0}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(resolvers.bundleIdentifierForPID(pid), std::nullopt);
        EXPECT_EQ(resolvers.localizedNameForPID(pid), std::nullopt);
        EXPECT_EQ(resolvers.parentProcessID(pid), std::nullopt);
    }
}

// Bound as the capture's microphone function, the attribution reaches the
// application through /proc: by the recording process's own executable, and
// by its parent's for a helper; this process is skipped.
TEST(ProcMicProcessEvidence, theMicrophoneFunctionTracesRecordersThroughProc) {
    TempDir folder;
    const MicProcessResolvers resolvers = procMicProcessResolvers();
    const NamedSleeper zoom(folder, u"zoom"_s);
    ASSERT_TRUE(waitForExecutable(resolvers, zoom.pid(), u"zoom"_s));
    const qint32 ownPid = static_cast<qint32>(QCoreApplication::applicationPid());

    struct Case {
        const char* label;
        AudioProcessRecord record;
        qint32 ignoredPid;
        QSet<QString> expected;
    };
    const Case cases[] = {
        {"the recorder's own executable", {zoom.pid(), std::nullopt, true}, ownPid, {u"us.zoom.xos"_s}},
        {"the recorder is this process", {zoom.pid(), std::nullopt, true}, zoom.pid(), {}},
        // This test program is the parent of the copy, and it is no host.
        {"no host above this test", {ownPid, std::nullopt, true}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedInputProcesses source({c.record});
        const MicProcessEvidenceSource microphone = micProcessEvidenceOverProc(source);
        EXPECT_EQ(microphone({u"us.zoom.xos"_s, u"com.google.Chrome"_s}, c.ignoredPid,
                             u"app.murmurscribe.Murmurscribe"_s),
                  MicProcessEvidence::available({c.expected, true}));
    }
}

} // namespace proc_mic_process_evidence_test
