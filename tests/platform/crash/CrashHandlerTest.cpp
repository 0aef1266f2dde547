/*
 * Runs a helper program that crashes on purpose and judges the crash handler from outside, by the
 * signal the child died of and the files left in its report folder. runCrashingChild forks,
 * executes and reaps the child; allEntries lists what it left; the tests then parse the JSON and
 * compare its pid with the one fork returned. Strings with the word "marker" are planted in the
 * child's environment, arguments and folder path, so that a search of the report text shows
 * whether one got in.
 */
#include "support/TestFiles.h"
#include "support/ElfBuildId.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char kEnvironmentMarker[] = "env-marker-5b1e";
constexpr char kArgumentMarker[] = "arg-marker-77c4";

// A pid of -1 means fork failed. The signal stays 0 unless a signal ended the child, so a child
// that exits normally, say with 3 because the handler was not installed, fails the comparison with
// the expected signal.
struct ChildEnd {
    pid_t pid = -1;
    int signal = 0;
};

// Runs the child to its end; a core dump is not wanted from it.
ChildEnd runCrashingChild(const char* kind, const QString& folder) {
    // Kept in a local because the argument array points into its bytes until execv has copied
    // them. Encoding before the fork also leaves the child less to do.
    const QByteArray folderBytes = QFile::encodeName(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Resource limits and environment survive execv, so both settings reach the program that
        // crashes.
        const struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setenv("CRASH_TEST_MARKER", kEnvironmentMarker, 1);
        // The path takes argv[0], so the child reads kind as argv[1] and the folder as argv[2]. If
        // execv returns, it has failed, and the exit with 127 shows up as signal 0.
        const char* arguments[] = {CRASH_HANDLER_CHILD_PATH, kind, folderBytes.constData(), kArgumentMarker,
                                   nullptr};
        ::execv(CRASH_HANDLER_CHILD_PATH, const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    ChildEnd end{pid, 0};
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

// Hidden entries are included so that a leftover dot file counts as an extra entry.
QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class CrashHandlerTest : public ::testing::Test {
protected:
    // A folder whose path itself is a marker the report must not hold.
    TempDir root;
    // Must stay below root, whose path its initialiser reads. No test creates these two folder
    // levels.
    QString folder = root.path() + u"/path-marker-c0d9/DiagnosticReports"_s;
};

TEST_F(CrashHandlerTest, writesOneReportPerCrashAndDiesByTheSignal) {
    struct Case {
        const char* kind;
        int signal;
        const char* name;
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "SIGSEGV"}, {"bus", SIGBUS, "SIGBUS"},   {"ill", SIGILL, "SIGILL"},
        {"fpe", SIGFPE, "SIGFPE"},    {"abrt", SIGABRT, "SIGABRT"}, {"trap", SIGTRAP, "SIGTRAP"},
    };
    // Read from the executable on disk, to be compared with what the running child reports. The
    // check for empty keeps two missing ids from passing as equal.
    const QString childBuildId = elfBuildIdOfFile(QString::fromLocal8Bit(CRASH_HANDLER_CHILD_PATH));
    ASSERT_FALSE(childBuildId.isEmpty());
    // Matches crash_handler_child-2031-04-09-175502.ips, for example, and leaves no room for a
    // suffix: each case starts with an empty folder, so no name is taken.
    const QRegularExpression reportName(uR"(^crash_handler_child-\d{4}-\d\d-\d\d-\d{6}\.ips$)"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QDir(folder).removeRecursively();
        const ChildEnd end = runCrashingChild(c.kind, folder);
        ASSERT_GT(end.pid, 0);
        EXPECT_EQ(end.signal, c.signal);

        // The hidden file it was written under is gone.
        const QStringList entries = allEntries(folder);
        // Fatal on a mismatch, because constFirst below needs a non-empty list.
        ASSERT_EQ(entries.size(), 1) << entries.join(u' ').toStdString();
        EXPECT_TRUE(reportName.match(entries.constFirst()).hasMatch()) << entries.constFirst().toStdString();
        const QByteArray text = readFileBytes(folder + u'/' + entries.constFirst());

        // The readers look for the process id in the report's head.
        EXPECT_TRUE(text.startsWith("{\n\"pid\": " + QByteArray::number(end.pid) + ",")) << text.left(40).data();
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(text, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << text.data();
        EXPECT_EQ(report.value(u"pid"_s).toInteger(), end.pid);
        EXPECT_EQ(report.value(u"signal"_s).toObject().value(u"name"_s).toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(report.value(u"signal"_s).toObject().value(u"number"_s).toInt(), c.signal);
        // The value differs with the kind of crash, so only its type is checked; a missing key
        // would not be a number either.
        EXPECT_TRUE(report.value(u"code"_s).isDouble());
        // On Linux the main thread's id equals the process id, and these cases crash on the main
        // thread.
        EXPECT_EQ(report.value(u"thread"_s).toInteger(), end.pid);
        EXPECT_EQ(report.value(u"buildId"_s).toString(), childBuildId);
        EXPECT_EQ(report.value(u"version"_s).toString(), u"9.8.7"_s);
        EXPECT_FALSE(report.value(u"os"_s).toString().isEmpty());
        EXPECT_FALSE(report.value(u"architecture"_s).toString().isEmpty());

        const QJsonArray frames = report.value(u"frames"_s).toArray();
        ASSERT_FALSE(frames.isEmpty());
        EXPECT_LE(frames.size(), 64);
        bool ownFrame = false;
        for (const QJsonValue& frame : frames) {
            const QString image = frame.toObject().value(u"image"_s).toString();
            EXPECT_FALSE(image.isEmpty());
            EXPECT_FALSE(image.contains(u'/')) << image.toStdString();
            EXPECT_TRUE(frame.toObject().value(u"offset"_s).toString().startsWith(u"0x"_s));
            // One frame in the child's own image is enough: the others may lie in system
            // libraries.
            ownFrame = ownFrame || image == u"crash_handler_child"_s;
        }
        EXPECT_TRUE(ownFrame);

        // The one word covers the environment value, the extra argument and the folder path; the
        // line after it covers the temporary folder above that.
        EXPECT_FALSE(text.contains("marker")) << text.data();
        EXPECT_FALSE(text.contains(QFile::encodeName(root.path())));
    }
}

TEST_F(CrashHandlerTest, namesTheThreadThatCrashed) {
    const ChildEnd end = runCrashingChild("thread-segv", folder);
    EXPECT_EQ(end.signal, SIGSEGV);
    const QStringList entries = allEntries(folder);
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject report = QJsonDocument::fromJson(readFileBytes(folder + u'/' + entries.constFirst())).object();
    EXPECT_EQ(report.value(u"pid"_s).toInteger(), end.pid);
    EXPECT_GT(report.value(u"thread"_s).toInteger(), 0);
    // A second thread has an id of its own, so equality would mean that the handler reported the
    // process instead of the faulting thread.
    EXPECT_NE(report.value(u"thread"_s).toInteger(), end.pid);
}

// Crashes within one second share a time stamp; no report replaces another.
TEST_F(CrashHandlerTest, keepsEveryReportOfCrashesInARow) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 3; ++i)
        pids.push_back(runCrashingChild("segv", folder).pid);
    const QStringList entries = allEntries(folder);
    ASSERT_EQ(entries.size(), 3) << entries.join(u' ').toStdString();
    QList<qint64> found;
    // Only the start and end of the name are checked here, as reports with the same time stamp
    // need something more to tell them apart.
    for (const QString& name : entries) {
        EXPECT_TRUE(name.startsWith(u"crash_handler_child-"_s) && name.endsWith(u".ips"_s)) << name.toStdString();
        found.append(QJsonDocument::fromJson(readFileBytes(folder + u'/' + name)).object().value(u"pid"_s).toInteger());
    }
    // Looked up by pid and not by position, since name order need not be crash order.
    for (const pid_t pid : pids)
        EXPECT_TRUE(found.contains(pid)) << pid;
}

} // namespace
