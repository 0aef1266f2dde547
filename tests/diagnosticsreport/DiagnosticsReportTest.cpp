/*
 * Checks the text of the diagnostics report section by section and then as a whole. A fixture
 * joins a scripted app state, a changeable list of session folders and fixed text suppliers to one
 * report object; tests set up the state or the folders and then call a section or the full build.
 * Receipts come from notes in memory, while meeting sessions are read from journal files that a
 * helper writes into a temporary folder. Entries are told apart by minute: receipts by their model
 * name, journals by their update time.
 */
#include "diagnosticsreport/DiagnosticsReport.h"

#include "core/LinuxFileOps.h"
#include "diagnosticsreport/DiagnosticsReportState.h"
#include "library/record/Message.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A state whose answers a test can set directly. An optional without a value means that no app
// state is live, which differs from a live state with an empty list; the defaults describe a live
// state with no notes and two history lines.
struct ReportFakeState final : DiagnosticsReportState {
    std::optional<QList<std::shared_ptr<Message>>> liveNotes() const override { return notes; }
    std::optional<QStringList> systemSpeechAssetHistoryLines() const override { return history; }

    std::optional<QList<std::shared_ptr<Message>>> notes = QList<std::shared_ptr<Message>>();
    std::optional<QStringList> history = QStringList{u"history heading"_s, u"history line"_s};
};

// Receipt n was made n minutes after the first; its model names it.
std::shared_ptr<Message> reportNote(int minute, bool withReceipt = true) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 15:05"_s, 1772373600.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(u"words"_s);
    note->setTranscriptionStatusIsAuthoritative(true);
    if (withReceipt) {
        ASRRouteReceipt receipt;
        // Note 5 is stamped 300 seconds after note 0 and carries the model "m5", so the model in a
        // row shows that row's place in time.
        receipt.createdAt = 1772373600.0 + 60.0 * minute;
        receipt.model = u"m"_s + QString::number(minute);
        note->setAsrRouteReceipt(receipt);
    }
    return note;
}

QString reportModelOf(const QString& line) {
    // The label " model=" is seven characters long. In "x model=m5 y" it starts at 1, the value
    // starts at 8 and the next space is at 10, so the length is 10 - 1 - 7 = 2 and the result is
    // "m5". Searching from at + 1 skips the space that opens the label itself.
    const qsizetype at = line.indexOf(u" model="_s);
    return line.mid(at + 7, line.indexOf(u' ', at + 1) - at - 7);
}

MeetingSessionJournal reportJournal(int updatedMinute) {
    MeetingSessionJournal journal;
    journal.sessionID = QUuid::createUuid();
    journal.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    journal.updatedAt = journal.createdAt.addSecs(60 * updatedMinute);
    // The name is set so that a test can check that it does not appear in the sessions section.
    journal.appName = u"Zoom"_s;
    return journal;
}

QString writeReportJournal(const TempDir& root, const QString& name, const MeetingSessionJournal& journal) {
    const QString folder = root.file(name);
    QDir().mkpath(folder);
    QFile file(folder + u"/session.json"_s);
    // The ASSERT macros of gtest return without a value, so they cannot be used in a function that
    // returns a folder; throwing ends the test instead.
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write a journal");
    file.write(journal.encoded());
    // The file object closes when the function ends, so the journal is flushed to disk by the time
    // the caller uses the folder.
    return folder;
}

// Tests change `state` and `folders` after construction and expect the report to see it. Both are
// declared ahead of `report`, so they exist before it is built and outlive it. The folder function
// captures `this`, so a fixture has to stay where it was created and must not be copied or moved.
struct ReportFixture {
    ReportFakeState state;
    QStringList folders;
    DiagnosticsReport report{DiagnosticsReport::Sources{
        .supportContext = [](const QString& entry) { return u"[Support]\nsupport_entry="_s + entry; },
        .voiceTypingReportBody = [] { return u"Body line\nVoice Typing events:\n(none)\n"_s; },
        .state = state,
        .meetingDetectionSummary = [] { return u"meeting_detection=off"_s; },
        .meetingSessionFolders = [this] { return folders; },
        .files = LinuxFileOps::shared(),
        .stallSummaryLines = [] { return QStringList{u"stall one"_s, u"stall two"_s}; },
        .persistenceSummaryLines = [] { return QStringList{u"persist one"_s, u"persist two"_s}; },
        .noSpeechText = [] { return u"No speech detected"_s; },
    }};
};

} // namespace

// 120 receipts: the 50 newest, oldest first, under "50 of 120"; the notes'
// order does not matter, equal times keep it, notes without a receipt are
// not counted.
TEST(DiagnosticsReport, listsTheFiftyNewestReceiptsOldestFirst) {
    ReportFixture fixture;
    QList<std::shared_ptr<Message>> notes;
    // The notes go in newest first, the reverse of the expected order, so a section that merely
    // kept their order would fail. Every tenth minute adds a note without a receipt, 12 in all,
    // and the total must stay at 120 instead of becoming 132.
    for (int minute = 119; minute >= 0; --minute) {
        notes.append(reportNote(minute));
        if (minute % 10 == 0)
            notes.append(reportNote(minute, false));
    }
    const QStringList lines = fixture.report.transcriptionReceiptsSection(notes, 50).split(u'\n');
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines.first(), u"Transcription receipts (newest last, 50 of 120; no audio, transcript text, "
                             u"filenames, or paths):"_s);
    // Minutes 0 to 69 fall outside the limit of 50, so row 1 shows m70 and row 50 shows m119. Row
    // 0 is the heading.
    for (int row = 1; row <= 50; ++row)
        EXPECT_EQ(reportModelOf(lines.at(row)), u"m"_s + QString::number(69 + row)) << row;

    // Two receipts of the same second keep the notes' order.
    QList<std::shared_ptr<Message>> tied{reportNote(5), reportNote(5), reportNote(1)};
    // Only the model is changed, so this receipt keeps its time and still ties with the one before
    // it.
    ASRRouteReceipt second = *tied.at(1)->asrRouteReceipt();
    second.model = u"second"_s;
    tied.at(1)->setAsrRouteReceipt(second);
    const QStringList tiedLines = fixture.report.transcriptionReceiptsSection(tied, 50).split(u'\n');
    ASSERT_EQ(tiedLines.size(), 4);
    EXPECT_EQ(reportModelOf(tiedLines.at(1)), u"m1"_s);
    EXPECT_EQ(reportModelOf(tiedLines.at(2)), u"m5"_s);
    EXPECT_EQ(reportModelOf(tiedLines.at(3)), u"second"_s);
}

TEST(DiagnosticsReport, aLibraryWithoutReceiptsShowsTheHeadingAlone) {
    ReportFixture fixture;
    // The exact comparison also rules out a line feed after the heading when no rows follow.
    EXPECT_EQ(fixture.report.transcriptionReceiptsSection({reportNote(1, false), reportNote(2, false)}, 50),
              u"Transcription receipts (newest last, 0 of 0; no audio, transcript text, filenames, or paths):"_s);
    EXPECT_EQ(fixture.report.transcriptionReceiptsSection({}, 50),
              u"Transcription receipts (newest last, 0 of 0; no audio, transcript text, filenames, or paths):"_s);
}

// A folder without "session.json" (a manifest alone) or with one that does
// not decode is counted as unreadable and never shown.
TEST(DiagnosticsReport, countsUnreadableSessionFolders) {
    ReportFixture fixture;
    TempDir root;
    fixture.folders.append(writeReportJournal(root, u"a"_s, reportJournal(1)));
    QDir().mkpath(root.file(u"b"_s));
    QFile manifest(root.file(u"b/manifest.json"_s));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("{}");
    manifest.close();
    fixture.folders.append(root.file(u"b"_s));
    fixture.folders.append(writeReportJournal(root, u"c"_s, reportJournal(2)));

    // Folder b appears in the unreadable count alone and in neither number before "journals", so
    // the section has its heading and two rows.
    const QStringList lines = fixture.report.meetingSessionsSection(10).split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.first(), u"Meeting sessions (newest last, 2 of 2 journals, 1 unreadable; session ids "
                             u"truncated, no transcript text, filenames, or paths):"_s);
    EXPECT_TRUE(lines.at(1).contains(u"updated=2026-03-01T09:01:00Z"_s));
    EXPECT_TRUE(lines.at(2).contains(u"updated=2026-03-01T09:02:00Z"_s));

    // Cutting the journal of folder c off in the middle of its JSON turns "2 of 2" with 1
    // unreadable into "1 of 1" with 2. The same report object notices this because the section
    // reads the files anew on this second call.
    QFile broken(root.file(u"c/session.json"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{\"version\": ");
    broken.close();
    EXPECT_TRUE(fixture.report.meetingSessionsSection(10).startsWith(
        u"Meeting sessions (newest last, 1 of 1 journals, 2 unreadable;"_s));
}

// Twelve journals: the ten last updated, oldest first, whatever the folder
// order; with none the heading says 0 of 0 and nothing about unreadable ones.
TEST(DiagnosticsReport, listsTheTenLastUpdatedSessions) {
    ReportFixture fixture;
    EXPECT_EQ(fixture.report.meetingSessionsSection(10),
              u"Meeting sessions (newest last, 0 of 0 journals; session ids truncated, no transcript text, "
              u"filenames, or paths):"_s);
    TempDir root;
    // Each minute from 1 to 12 occurs once in mixed order, so neither the folder order nor its
    // reverse gives the expected rows.
    const int minutes[] = {7, 3, 12, 1, 9, 5, 11, 2, 8, 10, 4, 6};
    for (const int minute : minutes)
        fixture.folders.append(writeReportJournal(root, u"s"_s + QString::number(minute), reportJournal(minute)));
    const QStringList lines = fixture.report.meetingSessionsSection(10).split(u'\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.first(), u"Meeting sessions (newest last, 10 of 12 journals; session ids truncated, no "
                             u"transcript text, filenames, or paths):"_s);
    for (int row = 1; row <= 10; ++row) {
        // Row 1 is the journal updated at 09:03 and row 10 the one at 09:12. Those of 09:01 and
        // 09:02 get no row but still count in the 12.
        const QString updated = QDateTime(QDate(2026, 3, 1), QTime(9, 2 + row), QTimeZone::utc())
                                    .toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s);
        EXPECT_TRUE(lines.at(row).contains(u"updated="_s + updated)) << lines.at(row).toStdString();
    }
    EXPECT_FALSE(fixture.report.meetingSessionsSection(10).contains(u"Zoom"_s));
}

// The 18 elements in order: blank lines between the sections, two after the
// body's own line feed, and the detection summary right above the sessions.
TEST(DiagnosticsReport, joinsTheEighteenElementsWithTheirBlankLines) {
    ReportFixture fixture;
    fixture.state.notes = QList<std::shared_ptr<Message>>{reportNote(3)};
    const QString report = fixture.report.build(u"diagnostics-export"_s);
    // The two sections come from direct calls, so this test fixes where they stand and what
    // separates them, while the tests above check what is in them.
    const QString receipt = fixture.report.transcriptionReceiptsSection(*fixture.state.notes, 50);
    const QString sessions = fixture.report.meetingSessionsSection(10);
    EXPECT_EQ(report, u"Murmurscribe Privacy-Safe Diagnostics\n"_s + DiagnosticsReport::contentsStatement() + u'\n' +
                          DiagnosticsReport::exclusionStatement() +
                          u"\n\n[Support]\nsupport_entry=diagnostics-export\n\nBody line\nVoice Typing events:\n"
                          u"(none)\n\n\n"_s +
                          receipt + u"\n\nhistory heading\nhistory line\n\nmeeting_detection=off\n"_s + sessions +
                          u"\n\nstall one\nstall two\n\npersist one\npersist two"_s);
    // The comparison above takes the statements and sections from the report itself, so a stray
    // line feed inside one of them would go unnoticed there. Of the 25, one stands between the
    // receipts heading and its single row; the other 24 belong to the fixed texts and the joints.
    EXPECT_EQ(report.count(u'\n'), 25);
}

// No live app state: both sections that need it say so.
TEST(DiagnosticsReport, printsUnavailableLinesWithoutTheAppState) {
    ReportFixture fixture;
    // Resetting leaves no value at all; an empty note list would give the "0 of 0" heading
    // instead.
    fixture.state.notes.reset();
    fixture.state.history.reset();
    const QStringList lines = fixture.report.build(u"diagnostics-copy"_s).split(u'\n');
    EXPECT_TRUE(lines.contains(u"Transcription receipts: unavailable (app state not ready)"_s));
    EXPECT_TRUE(lines.contains(u"System speech model state history: unavailable (app state not ready)"_s));
    EXPECT_FALSE(lines.contains(u"history heading"_s));
}

// The two statements name what the report holds and what it leaves out.
TEST(DiagnosticsReport, itsStatementsNameWhatItHoldsAndLeavesOut) {
    const QString contents = DiagnosticsReport::contentsStatement();
    // The pieces are matched exactly and with their case, so the wording around them may change,
    // but these terms have to stay spelled as they are.
    for (const QString& item : {u"operating system"_s, u"architecture"_s, u"locale"_s, u"speech model"_s,
                                u"permission"_s, u"sample rate"_s, u"error codes"_s, u"import"_s, u"free space"_s,
                                u"Voice Typing"_s, u"route receipts"_s, u"coverage"_s, u"window counts only"_s,
                                u"library and offset only"_s}) {
        EXPECT_TRUE(contents.contains(item)) << item.toStdString();
    }
    const QString exclusion = DiagnosticsReport::exclusionStatement();
    for (const QString& item : {u"audio"_s, u"transcript text"_s, u"clipboard"_s, u"filenames"_s, u"window titles"_s,
                                u"file paths"_s})
        EXPECT_TRUE(exclusion.contains(item)) << item.toStdString();
}
