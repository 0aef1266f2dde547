/*
 * Checks how stall records are kept on disk and how they are printed as text. The store tests
 * share a fixture with a temporary folder and file operations that can be told to fail; they cover
 * the limit on the list, the JSON format, updates in place, unreadable content and failed saves.
 * The summary tests need no files: they pass records and the ID of the running launch straight to
 * the formatter and compare whole lines.
 */
#include "diagnostics/MainThreadStallStore.h"

#include "diagnostics/MainThreadStallSummary.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/TestFiles.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// The summary compares the launch ID in a record with that of the running process, so two
// different values are enough to tell an ongoing stall from one that ended with its process.
const QUuid kThisLaunch = QUuid(u"11111111-2222-4333-8444-555555555555"_s);
const QUuid kEarlierLaunch = QUuid(u"66666666-7777-4888-9999-aaaaaaaaaaaa"_s);

// The same number gives an equal record each time, so expected lists can be built afresh instead
// of copied. The number also sets the order in time, as it is added to the start time in seconds.
MainThreadStallRecord stallRecord(int n) {
    MainThreadStallRecord record;
    // Pads the number with zeros to the 12 digits of the last UUID group: 1 becomes 000000000001.
    record.id = QUuid(u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QChar(u'0')));
    record.launchID = kThisLaunch;
    record.startedAt = 1'772'373'909.25 + n;
    record.durationSeconds = 5.5;
    record.appVersion = u"1.4.0"_s;
    record.appBuild = u"1.4.0"_s;
    record.activity = {u"app_active"_s, u"recording"_s};
    record.stackStatus = u"captured"_s;
    record.frames = {u"#0 libc.so.6 +0x1a2b3 nanosleep + 23"_s, u"#1 murmurscribe +0x4f00"_s};
    return record;
}

QList<MainThreadStallRecord> stallRecords(std::initializer_list<int> numbers) {
    QList<MainThreadStallRecord> records;
    for (int n : numbers)
        records.append(stallRecord(n));
    return records;
}

class MainThreadStallStoreTest : public ::testing::Test {
protected:
    QString path() const { return MainThreadStallStore::pathInStateFolder(state.path()); }
    void writeFile(const QByteArray& bytes) const {
        // Some tests write the file before anything was saved, so the folder may not exist yet.
        QDir().mkpath(state.file(u"Diagnostics"_s));
        QFile file(path());
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray fileContent() const { return readFileBytes(path()); }

    // The order matters: members are built as declared, and the store needs the folder for its
    // path and the file operations for its constructor.
    TempDir state;
    FaultInjectingFileOps files;
    MainThreadStallStore store {files, path()};
};

TEST_F(MainThreadStallStoreTest, appendingKeepsTheNewestFiveAndMovesAReplacedRecordToTheEnd) {
    struct Case {
        const char* name;
        QList<MainThreadStallRecord> stored;
        MainThreadStallRecord added;
        QList<MainThreadStallRecord> expected;
    };
    // Same ID as the stored record 2 but another duration, so the expected list shows both that
    // the new version won and that it moved to the end.
    MainThreadStallRecord longer = stallRecord(2);
    longer.durationSeconds = 12.0;
    const Case cases[] = {
        {"a sixth drops the oldest", stallRecords({1, 2, 3, 4, 5}), stallRecord(6), stallRecords({2, 3, 4, 5, 6})},
        {"the same id replaces", stallRecords({1, 2, 3}), longer, stallRecords({1, 3}) << longer},
        {"into an empty list", {}, stallRecord(1), stallRecords({1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainThreadStallStore::appending(c.added, c.stored, MainThreadStallStore::kRecordLimit), c.expected);
    }
}

TEST_F(MainThreadStallStoreTest, savedRecordsLoadBackFromOneCompactArrayWithUpperCaseIds) {
    const QList<MainThreadStallRecord> records = stallRecords({1, 2});
    ASSERT_TRUE(store.save(records));
    EXPECT_EQ(store.load(), records);
    const QByteArray bytes = fileContent();
    // The opening characters and the missing line break show a compact array with no wrapper
    // object around it.
    EXPECT_TRUE(bytes.startsWith("[{")) << bytes.constData();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains("\"id\":\"00000000-0000-4000-8000-000000000001\""));
    EXPECT_TRUE(bytes.contains("\"launchID\":\"11111111-2222-4333-8444-555555555555\""));
    // Record 1 starts at 1772373909.25 + 1; the quarter second must survive in the text.
    EXPECT_TRUE(bytes.contains("\"startedAt\":1772373910.25"));
}

TEST_F(MainThreadStallStoreTest, anUpdateRaisesOnlyTheDurationAndMarksOnlyTheMatchingRecord) {
    struct Case {
        const char* name;
        int id;
        double duration;
        bool recovered;
        double expectedDuration;
    };
    // The stored duration is 5.5 and an update keeps the larger value: 10.0 replaces it, 3.0 does
    // not. The recovered flag is set on its own account.
    const Case cases[] = {
        {"a longer progress", 2, 10.0, false, 10.0},
        {"a smaller duration keeps the stored one", 2, 3.0, false, 5.5},
        {"a recovery", 2, 7.25, true, 7.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved again for each case, so that a duration raised by one does not carry over to the
        // next.
        ASSERT_TRUE(store.save(stallRecords({1, 2, 3})));
        ASSERT_TRUE(store.update(stallRecord(c.id).id, c.duration, c.recovered));
        QList<MainThreadStallRecord> expected = stallRecords({1, 2, 3});
        // Index 1 holds record 2, the one the cases update.
        expected[1].durationSeconds = c.expectedDuration;
        expected[1].recovered = c.recovered;
        EXPECT_EQ(store.load(), expected);
    }
}

TEST_F(MainThreadStallStoreTest, anUpdateForAnUnknownIdRewritesTheListUnchanged) {
    ASSERT_TRUE(store.save(stallRecords({1, 2})));
    QFile::remove(path());
    // The two records saved before must not come back: an update starts from what the file holds
    // now, not from a list kept in memory.
    writeFile(QByteArray("garbage"));
    // An undecodable file is replaced by what was loaded: nothing.
    ASSERT_TRUE(store.update(stallRecord(9).id, 20.0, true));
    EXPECT_EQ(fileContent(), QByteArray("[]"));

    ASSERT_TRUE(store.save(stallRecords({1, 2})));
    const QByteArray before = fileContent();
    // With an unknown ID the content stays the same, so comparing bytes can't show that a write
    // took place. A save puts its file in place by a rename, and one more rename proves it.
    const auto renamesBefore = std::ranges::count(files.calls(), FaultInjectingFileOps::Op::rename);
    ASSERT_TRUE(store.update(stallRecord(9).id, 20.0, true));
    EXPECT_EQ(fileContent(), before);
    EXPECT_EQ(std::ranges::count(files.calls(), FaultInjectingFileOps::Op::rename), renamesBefore + 1);
}

TEST_F(MainThreadStallStoreTest, aFileThatIsNotAWholeListOfRecordsLoadsAsNone) {
    // Goes into a list behind a good record: one bad record makes the whole list load as empty,
    // rather than being skipped.
    QJsonObject withoutFrames = stallRecord(1).toJson();
    withoutFrames.remove(u"frames"_s);
    QJsonObject badFrame = stallRecord(1).toJson();
    // The number 7 stands among the frames, where only text is accepted.
    badFrame.insert(u"frames"_s, QJsonArray{u"#0"_s, 7});
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"empty list", "[]"},
        {"empty file", ""},
        {"a record without frames",
         QJsonDocument(QJsonArray{stallRecord(2).toJson(), withoutFrames}).toJson(QJsonDocument::Compact)},
        {"a frame that is no text", QJsonDocument(QJsonArray{badFrame}).toJson()},
        {"an object, not a list", QJsonDocument(stallRecord(1).toJson()).toJson()},
        {"not JSON", "[{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.content);
        EXPECT_TRUE(store.load().isEmpty());
    }
    // A missing file gives the same result as an unreadable one.
    QFile::remove(path());
    EXPECT_TRUE(store.load().isEmpty());
}

TEST_F(MainThreadStallStoreTest, aFailedSaveLogsTheErrorAndKeepsThePreviousFile) {
    ASSERT_TRUE(store.save(stallRecords({1})));
    const QByteArray before = fileContent();
    struct Case {
        FaultInjectingFileOps::Op op;
        int errorNumber;
        const char* line;
    };
    // The number in the log line is the errno value, 28 for ENOSPC and 13 for EACCES on Linux. The
    // two faults hit different steps, writing the new content and moving it into place, and the
    // old file has to survive both.
    const Case cases[] = {
        {FaultInjectingFileOps::Op::write, ENOSPC, "[StallWatchdog] Failed to persist stall record (POSIX#28)"},
        {FaultInjectingFileOps::Op::rename, EACCES, "[StallWatchdog] Failed to persist stall record (POSIX#13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Made anew in each round, so it holds the line of this case only.
        LogCapture log;
        files.failNext(c.op, c.errorNumber);
        EXPECT_FALSE(store.save(stallRecords({1, 2})));
        EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.line)});
        EXPECT_EQ(fileContent(), before);
        // Leaves no fault behind that could hit the next case.
        files.clearFaults();
    }
}

TEST_F(MainThreadStallStoreTest, aSaveCreatesTheMissingFoldersOrLogsWhyItCannot) {
    const QString nested = state.file(u"deeper/state"_s);
    MainThreadStallStore deeper(files, MainThreadStallStore::pathInStateFolder(nested));
    ASSERT_TRUE(deeper.save(stallRecords({1})));
    EXPECT_EQ(deeper.load(), stallRecords({1}));

    LogCapture log;
    // A plain file stands where the state folder should be, so no folder can be created below it.
    // The system reports that as ENOTDIR, which is 20 on Linux.
    QFile blocker(state.file(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MainThreadStallStore blocked(files, MainThreadStallStore::pathInStateFolder(state.file(u"blocked"_s)));
    EXPECT_FALSE(blocked.save(stallRecords({1})));
    EXPECT_EQ(log.lines(), QStringList{u"[StallWatchdog] Failed to persist stall record (POSIX#20)"_s});
}

TEST(MainThreadStallSummary, printsEachRecordWithItsOutcomeAndFramesUnderTheHeader) {
    MainThreadStallRecord recovered = stallRecord(1);
    // The time is cut to whole seconds, not rounded: .75 still prints as 14:05:09. The duration
    // 7.25 is an exact half at one decimal and goes to the even digit, 7.2.
    recovered.startedAt = 1'772'373'909.75;
    recovered.durationSeconds = 7.25;
    recovered.recovered = true;
    MainThreadStallRecord ongoing = stallRecord(2);
    ongoing.startedAt = 1'772'373'969.0;
    ongoing.durationSeconds = 20.0;
    // Without activities the line says idle, and without frames no indented lines follow it.
    ongoing.activity = {};
    ongoing.frames = {};
    ongoing.stackStatus = u"thread_signal_timeout"_s;
    MainThreadStallRecord exited = stallRecord(3);
    // Not recovered and from another launch, so the stall ended with its process. Its duration
    // gets the >= sign, as for the ongoing one, because the last stored value is only a lower
    // bound.
    exited.launchID = kEarlierLaunch;
    exited.startedAt = 1'772'374'029.0;
    exited.appVersion = u"unknown"_s;
    exited.appBuild = u"unknown"_s;
    exited.activity = {u"quit_requested"_s};
    exited.frames = {u"#0 ??? 0x1234"_s};

    EXPECT_EQ(stallSummaryLines({recovered, ongoing, exited}, kThisLaunch, u"active"_s),
              (QStringList{
                  u"Main-thread stalls (> 5s; newest last, 3 of max 5; monitor=active; stacks are image+offset or "
                  u"system symbols only — no audio, transcript text, filenames, or paths):"_s,
                  u"stall at=2026-03-01T14:05:09Z duration_s=7.2 outcome=recovered app=1.4.0(1.4.0) "
                  u"activity=app_active,recording stack=captured frames=2"_s,
                  u"  #0 libc.so.6 +0x1a2b3 nanosleep + 23"_s,
                  u"  #1 murmurscribe +0x4f00"_s,
                  u"stall at=2026-03-01T14:06:09Z duration_s=>=20.0 outcome=ongoing_or_unrecovered app=1.4.0(1.4.0) "
                  u"activity=idle stack=thread_signal_timeout frames=0"_s,
                  u"stall at=2026-03-01T14:07:09Z duration_s=>=5.5 outcome=app_exited_during_stall "
                  u"app=unknown(unknown) activity=quit_requested stack=captured frames=1"_s,
                  u"  #0 ??? 0x1234"_s,
              }));
}

TEST(MainThreadStallSummary, theRunningProcessCallsItsOwnStallOngoingAndTheNextRunCallsItExited) {
    const MainThreadStallRecord record = stallRecord(4);
    EXPECT_TRUE(stallSummaryLines({record}, kThisLaunch, u"active"_s)
                    .at(1)
                    .contains(u"duration_s=>=5.5 outcome=ongoing_or_unrecovered "_s));
    EXPECT_TRUE(stallSummaryLines({record}, kEarlierLaunch, u"active"_s)
                    .at(1)
                    .contains(u"duration_s=>=5.5 outcome=app_exited_during_stall "_s));
}

TEST(MainThreadStallSummary, noRecordsGiveTheHeaderAndNoneRecorded) {
    EXPECT_EQ(stallSummaryLines({}, kThisLaunch, u"no_main_thread_port"_s),
              (QStringList{u"Main-thread stalls (> 5s; newest last, 0 of max 5; monitor=no_main_thread_port; stacks "
                           u"are image+offset or system symbols only — no audio, transcript text, filenames, or "
                           u"paths):"_s,
                           u"none recorded"_s}));
}

} // namespace
