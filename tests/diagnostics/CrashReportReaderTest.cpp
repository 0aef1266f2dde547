/*
 * Checks how crash reports are found in a folder, dated and matched to a process ID, on real files
 * in a temporary folder. The two plain tests cover the folder path and the search in a text; the
 * fixture's tests go on to a file's ID, the folder search and finally hasReportForProcess, which
 * needs name, date and ID to fit together. The reader makes its file calls through an object the
 * test passes in, so a test can make a call fail or hide the birth time. Times are seconds from
 * the reference date of StoredJson, not from 1970.
 */
#include "diagnostics/CrashReportReader.h"

#include "core/StoredJson.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/core/ForwardingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The real file calls, except that statx answers as on a file system that
// records no birth time: only the modification time is there to read.
class NoBirthTimeFileOps final : public ForwardingFileOps {
public:
    // Makes the real call first, then clears the birth time bit in the answer. The field itself is
    // left as it was, so the mask alone tells the reader that it does not count.
    int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) override {
        const int result = ForwardingFileOps::statx(directoryFd, path, flags, mask, info);
        if (result == 0)
            info->stx_mask &= ~static_cast<unsigned int>(STATX_BTIME);
        return result;
    }
};

// Keeps the milliseconds as a fraction, so 1500 ms become 1.5 s, and then moves the origin from
// 1970 to the reference date.
double referenceSeconds(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0 - StoredJson::kReferenceDateOffset;
}

class CrashReportReaderTest : public ::testing::Test {
protected:
    // A report as the crash handler leaves it: written under a hidden name,
    // then renamed into place.
    QString writeReport(const QString& name, const QByteArray& content) {
        const QString hidden = folder.file(u"."_s + name);
        QFile file(hidden);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString path = folder.file(name);
        EXPECT_TRUE(QFile::rename(hidden, path));
        return path;
    }
    // A header line without an ID, then a body that has one: two JSON objects in a row, so the
    // text as a whole is not one JSON document. The blanks around the colon are part of what the
    // reader has to accept.
    static QByteArray reportNaming(qint64 pid) {
        return "{\"app_name\":\"murmurscribe\",\"timestamp\":\"2025-01-31 09:15:02.00 +0000\"}\n{\n  \"pid\" : " +
               QByteArray::number(pid) + ",\n  \"procName\" : \"murmurscribe\"\n}\n";
    }

    TempDir folder;
    // Passes calls on to the real file system until a test arms a failure, which then serves for
    // one matching call.
    FaultInjectingFileOps files;
    // Before every report of a test: all of them count as newer.
    const double before = referenceSeconds(QDateTime::currentDateTimeUtc().addSecs(-60));
};

// A slash at the end is not doubled. An empty or relative state folder gives no answer, as a
// relative path would depend on the working directory.
TEST(CrashReportReader, diagnosticReportsFolderIsInsideTheStateFolder) {
    EXPECT_EQ(CrashReportReader::diagnosticReportsFolder(u"/home/ada/.local/state/Murmurscribe"_s),
              u"/home/ada/.local/state/Murmurscribe/DiagnosticReports"_s);
    EXPECT_EQ(CrashReportReader::diagnosticReportsFolder(u"/state/"_s), u"/state/DiagnosticReports"_s);
    EXPECT_EQ(CrashReportReader::diagnosticReportsFolder(QString()), std::nullopt);
    EXPECT_EQ(CrashReportReader::diagnosticReportsFolder(u"relative/state"_s), std::nullopt);
}

TEST(CrashReportReader, reportProcessIDReadsTheJsonFieldThenTheHeaderLine) {
    struct Case {
        const char* name;
        QString text;
        std::optional<qint32> expected;
    };
    // The JSON field beats the header line wherever it stands: 10 wins over the 9 in front of it.
    // The key must be exactly "pid", so "ppid" does not count. In the header the last pair of
    // brackets holds the ID, hence 55 for "tool [beta] [55]". 2147483648 is one more than a qint32
    // can hold and gives nothing instead of a wrapped number.
    const Case cases[] = {
        {"json field", u"{\"pid\": 1234, \"procName\": \"m\"}"_s, 1234},
        {"json field with blanks", u"{\"pid\"\t :\n 77 }"_s, 77},
        {"the first field wins", u"{\"pid\":5}\n{\"pid\":6}"_s, 5},
        {"parent pid is another key", u"{\"ppid\": 1, \"parentPid\": 2}"_s, std::nullopt},
        {"plain-text header", u"Incident Identifier: X\nProcess:         murmurscribe [987]\nPath: /usr/bin/m\n"_s,
         987},
        {"header with brackets in the name", u"Process:   tool [beta] [55]\n"_s, 55},
        {"header must start its line", u"Note: Process:  murmurscribe [12]\n"_s, std::nullopt},
        {"json field before the header", u"Process:   m [9]\n{\"pid\": 10}"_s, 10},
        {"largest 32-bit id", u"{\"pid\": 2147483647}"_s, 2147483647},
        {"does not fit in 32 bits", u"{\"pid\": 2147483648}"_s, std::nullopt},
        {"neither", u"{\"procName\": \"murmurscribe\"}"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CrashReportReader::reportProcessID(c.text), c.expected);
    }
}

TEST_F(CrashReportReaderTest, reportFileProcessIDReadsOnlyTheFirst64KiB) {
    // Ten bytes short of the limit. The nine bytes of "pid":42} then end just inside it, while in
    // the second file ten more blanks use up the rest and the key starts at the first byte beyond.
    const QByteArray padding(CrashReportReader::kProcessIDScanBytes - 10, ' ');
    const QString inside = writeReport(u"m-inside.ips"_s, padding + "\"pid\":42}");
    const QString beyond = writeReport(u"m-beyond.ips"_s, padding + "          \"pid\":43}");
    const QString empty = writeReport(u"m-empty.ips"_s, QByteArray());
    // The first two bytes are not valid UTF-8, which must not keep the reader from the ID after
    // them.
    const QString invalidUtf8 = writeReport(u"m-bytes.ips"_s, QByteArray("\xff\xfe{\"pid\": 8}"));

    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, inside), 42);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, beyond), std::nullopt);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, empty), std::nullopt);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, invalidUtf8), 8);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, folder.file(u"m-missing.ips"_s)), std::nullopt);
}

TEST_F(CrashReportReaderTest, reportFileProcessIDReadsNothingButRegularFiles) {
    const QString fifo = folder.file(u"m-fifo.ips"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A blocking open of a FIFO without a writer would never return.
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, fifo), std::nullopt);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, folder.path()), std::nullopt);
    const QString link = folder.file(u"m-link.ips"_s);
    // The target is a regular file that names process 9, so an empty answer can come only from the
    // link itself.
    ASSERT_TRUE(QFile::link(writeReport(u"m-target.txt"_s, reportNaming(9)), link));
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, link), std::nullopt);
}

TEST_F(CrashReportReaderTest, reportFileProcessIDGivesNothingWhenTheReadFails) {
    const QString path = writeReport(u"m-1.ips"_s, reportNaming(31));
    // The failures serve once: the first call fails in reading, the second in opening, and the
    // third finds 31 in the same untouched file.
    files.failNext(FileOps::Op::read, EIO);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, path), std::nullopt);
    files.failPath(FileOps::Op::open, path, EACCES);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, path), std::nullopt);
    EXPECT_EQ(CrashReportReader::reportFileProcessID(files, path), 31);
}

TEST_F(CrashReportReaderTest, findCrashReportsKeepsThisProgramsVisibleNewerReports) {
    // The one report that fits. Those that follow miss on one point or another: another program,
    // another ending, no dash after the name, a longer program name, a hidden name, a folder and a
    // link.
    const QString mine = writeReport(u"murmurscribe-2025-01-31-091502.ips"_s, reportNaming(1));
    writeReport(u"other-2025-01-31-091502.ips"_s, reportNaming(2));
    writeReport(u"murmurscribe-2025-01-31-091502.txt"_s, reportNaming(3));
    writeReport(u"murmurscribe.ips"_s, reportNaming(4));
    writeReport(u"murmurscribe_helper-2025.ips"_s, reportNaming(5));
    {
        // Written directly, since writeReport would rename the file to a visible name.
        QFile hidden(folder.file(u".murmurscribe-2025-01-31-091503.ips"_s));
        ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
        hidden.write(reportNaming(6));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"murmurscribe-folder.ips"_s));
    // A link named as a report, to a report elsewhere, is no report.
    const QString elsewhere = writeReport(u"m-elsewhere.txt"_s, reportNaming(7));
    ASSERT_TRUE(QFile::link(elsewhere, folder.file(u"murmurscribe-2025-01-31-091504.ips"_s)));

    const QList<CrashReportReader::Report> reports =
        CrashReportReader::findCrashReports(files, folder.path(), u"murmurscribe", before);

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].path, mine);
    EXPECT_GT(reports[0].createdAt, before);
    // The comparison is strict, so the report's own time used as the limit excludes it.
    EXPECT_TRUE(CrashReportReader::findCrashReports(files, folder.path(), u"murmurscribe", reports[0].createdAt)
                    .isEmpty())
        << "a report created exactly at `since` is not later";
    // An empty program name finds nothing; it does not stand for every program.
    EXPECT_TRUE(CrashReportReader::findCrashReports(files, folder.path(), u"", before).isEmpty());
}

TEST_F(CrashReportReaderTest, findCrashReportsSkipsReportsWhoseDateCannotBeRead) {
    const QString path = writeReport(u"murmurscribe-a.ips"_s, reportNaming(1));
    // Serves for one call: the first search skips the report without failing as a whole, the
    // second finds it.
    files.failPath(FileOps::Op::statx, path, EIO);
    EXPECT_TRUE(CrashReportReader::findCrashReports(files, folder.path(), u"murmurscribe", before).isEmpty());
    EXPECT_EQ(CrashReportReader::findCrashReports(files, folder.path(), u"murmurscribe", before).size(), 1);
    EXPECT_TRUE(
        CrashReportReader::findCrashReports(files, folder.file(u"missing"_s), u"murmurscribe", before).isEmpty());
}

// The birth time is the creation time: a report whose content was rewritten
// with an old modification time still counts from when it was made.
TEST_F(CrashReportReaderTest, creationTimeIsTheBirthTimeElseTheModificationTime) {
    const QString path = writeReport(u"murmurscribe-a.ips"_s, reportNaming(1));
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Moves the modification time three days back, while the birth time remains the moment of
        // writing.
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Lies between the two times: by its birth the report is newer than this, by its modification
    // older. The same limit therefore gives opposite answers below, depending on which time is
    // used.
    const double oneDayAgo = referenceSeconds(QDateTime::currentDateTimeUtc().addDays(-1));

    NoBirthTimeFileOps noBirthTime;
    EXPECT_TRUE(
        CrashReportReader::findCrashReports(noBirthTime, folder.path(), u"murmurscribe", oneDayAgo).isEmpty());
    // One second before the modification time, because a report must be later than the limit to
    // count.
    const QList<CrashReportReader::Report> byModification = CrashReportReader::findCrashReports(
        noBirthTime, folder.path(), u"murmurscribe", referenceSeconds(old.addSecs(-1)));
    ASSERT_EQ(byModification.size(), 1);
    // Allows a millisecond, the precision of QDateTime.
    EXPECT_NEAR(byModification[0].createdAt, referenceSeconds(old), 0.001);

    struct statx info {};
    // Asked only now, so the half about the modification time is checked on file systems without
    // birth times as well.
    ASSERT_EQ(files.statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &info), 0);
    if (!(info.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "the test folder's file system records no birth time";
    EXPECT_EQ(CrashReportReader::findCrashReports(files, folder.path(), u"murmurscribe", oneDayAgo).size(), 1);
}

TEST_F(CrashReportReaderTest, hasReportForProcessNeedsANewerReportNamingThatProcess) {
    // The first report names its process in JSON, the second in the header line, and the third
    // belongs to another program, so its 300 must not be found.
    writeReport(u"murmurscribe-a.ips"_s, reportNaming(100));
    writeReport(u"murmurscribe-b.ips"_s, "Process:   murmurscribe [200]\n");
    writeReport(u"other-c.ips"_s, reportNaming(300));

    EXPECT_TRUE(CrashReportReader::hasReportForProcess(files, folder.path(), u"murmurscribe", 100, before));
    EXPECT_TRUE(CrashReportReader::hasReportForProcess(files, folder.path(), u"murmurscribe", 200, before));
    EXPECT_FALSE(CrashReportReader::hasReportForProcess(files, folder.path(), u"murmurscribe", 300, before));
    EXPECT_FALSE(CrashReportReader::hasReportForProcess(files, folder.path(), u"murmurscribe", 101, before));
    // A minute ahead of now, so the report that matched process 100 above is no longer newer than
    // the limit.
    const double later = referenceSeconds(QDateTime::currentDateTimeUtc().addSecs(60));
    EXPECT_FALSE(CrashReportReader::hasReportForProcess(files, folder.path(), u"murmurscribe", 100, later));
}

} // namespace
