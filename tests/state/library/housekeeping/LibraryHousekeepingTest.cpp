/*
 * Runs automatic deletion and the oversized audio cleanup against a real store in a temporary
 * home, with a fake clock and file operations that can be told to fail. The fixture builds notes,
 * publishes them to the state and the index on disk, and then calls the housekeeping object, which
 * works through the shared context, the Recycle Bin and permanent deletion. Each test then
 * compares up to four places that must agree: the notes in memory, the rows on disk, the audio
 * files and the log. Failures have to be armed after publishing, because publishing saves the
 * index through the same file operations.
 */
#include "state/library/housekeeping/LibraryHousekeeping.h"

#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "state/library/recycle/PermanentDeletion.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/import/MediaImportState.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The cleanup takes its limit in this unit and returns bytes, so a limit of 50 means 52,428,800
// bytes.
constexpr qint64 kMegabyte = 1'048'576;

// Keeps each status text in order, so a test can check the wording and also that nothing else was
// shown.
class RecordingWorkControl final : public NullNoteWorkControl {
public:
    QStringList statusTexts;

    void updateStatusText(const QString& text) override { statusTexts.append(text); }
};

// Goes through local time because the cutoff is a calendar date at the same local time of day; a
// fixed number of seconds would drift across a clock change.
double localSeconds(QDate date, QTime time) {
    return static_cast<double>(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
}

// Builds the cutoff as the log prints it: in UTC, with whole seconds and a fixed offset text,
// whatever the local zone of the machine is.
QString utcLogDate(double seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC).toString(u"yyyy-MM-dd HH:mm:ss"_s) +
           u" +0000"_s;
}

// Sparse, so a file of any size costs nothing on disk.
void writeSparseFile(const QString& path, qint64 size) {
    // Opening with O_CREAT makes the file but not its folders, so these have to exist first.
    QDir().mkpath(QFileInfo(path).path());
    // O_TRUNC empties a file left by an earlier call, so the new length consists of a hole alone.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on.
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// A real library store over a fixture home, an app-wide state saving into
// it, and the Recycle Bin and permanent deletion the housekeeping uses.
class LibraryHousekeepingTest : public ::testing::Test {
protected:
    LibraryHousekeepingTest() {
        QDir().mkpath(fixture.defaultLibrary());
        // Saves go only to a folder whose index has been loaded.
        storage->loadMessages();
    }
    // Runs before any member is destroyed, so a save still in progress finishes while the fixture
    // home and its file operations exist.
    ~LibraryHousekeepingTest() override {
        if (storage)
            storage->waitForPendingSaves();
    }

    // Called from the initialiser of the state member, so the harness, fixture and storage it
    // reads must be declared before that member.
    VirevidStateServices services() {
        return harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage);
    }

    // The creation time is the caller's choice because automatic deletion judges by it. The fixed
    // text lets a test see that a cleanup took the audio but left the words.
    std::shared_ptr<Message> makeNote(double createdAt, MessageSourceType source = MessageSourceType::recorded) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, createdAt, source,
                                              std::nullopt);
        note->setText(u"kept words"_s);
        note->setRawText(u"kept words"_s);
        return note;
    }

    QString mediaFolder(MessageSourceType source) { return storage->audioDirectory(source); }

    // A note whose audio is a sparse file of `size` bytes at `path`.
    std::shared_ptr<Message> noteWithAudio(const QString& path, qint64 size,
                                           MessageSourceType source = MessageSourceType::recorded) {
        writeSparseFile(path, size);
        std::shared_ptr<Message> note = makeNote(fixture.clock.nowSeconds() - 3600, source);
        // The path is stored as an encoded file URL, not as a plain path. The two values below
        // give the other audio fields something a rollback has to bring back.
        note->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        note->setCachedAudioDuration(321.5);
        note->setAudioRetentionStartedAt(fixture.clock.nowSeconds() - 7200);
        return note;
    }

    // Puts the notes in memory, rebuilds the lookups and then saves, so memory and index agree
    // before the housekeeping starts. A save that fails here would make later comparisons with the
    // disk meaningless, hence the ASSERT.
    void publish(const QList<std::shared_ptr<Message>>& notes) {
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        ASSERT_TRUE(state->library().saveMessages());
    }

    // Both settings are needed: with the switch off, or with the period set to never, no note is
    // moved by age.
    void enableAutoDelete(VirevidState::AutoDeletePeriod period) {
        state->setAutoDeleteEnabled(true);
        state->setAutoDeletePeriod(period);
    }

    // An index that cannot be opened reads as empty bytes. The map of rows is then empty too, and
    // looking up a note gives an empty object.
    QByteArray indexBytes() const {
        QFile file(fixture.defaultLibrary() + u"/messages.json"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The rows on disk by note id.
    QHash<QUuid, QJsonObject> rowsOnDisk() const {
        QHash<QUuid, QJsonObject> rows;
        for (const QJsonValue& row : QJsonDocument::fromJson(indexBytes()).array()) {
            const QJsonObject object = row.toObject();
            // The id comes from the real row reader instead of a key spelled out here, so the map
            // follows the stored format. It expects each row to be readable.
            rows.insert(messageFromRow(object, fixture.clock)->id(), object);
        }
        return rows;
    }

    // Runs a scheduled run's task to its end; the expiry it awaits may resume
    // on a later turn of the event loop.
    void waitForLineCount(const QString& prefix, int count) {
        // Waits for at least the wanted number and then asks for exactly that number, so one run
        // too many fails instead of passing. The count covers everything since the log was last
        // cleared.
        spinUntil([&] { return log.countStartingWith(prefix) >= count; });
        ASSERT_EQ(log.countStartingWith(prefix), count);
    }

    // The order of these members matters. Each initialiser uses members declared above it, and
    // destruction goes the other way: the housekeeping goes first, then the state, then the
    // storage, then the fixture home they work in.
    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(services(), true);
    NullMeetingLibraryServices meetings;
    RecordingWorkControl work;
    // The same fake clock fills both of the last two places, so one advance moves the current time
    // and the timers together.
    LibraryContext context{*state, *storage, meetings, work, fixture.clock, fixture.clock};
    LibraryRecycleBin recycleBin{context};
    PermanentDeletion deletion{context};
    LibraryHousekeeping housekeeping{context, recycleBin, deletion};
};

// --- Automatic deletion --------------------------------------------------------

struct AgeCase {
    const char* name;
    VirevidState::AutoDeletePeriod period;
    QDate today;
    // The expected cutoff day. The cutoff itself lies at the same local time of day as the run.
    QDate cutoffDate;
};

// A month is counted back on the calendar and a missing day falls to the last one there is: one
// month before 31 March 2026 is 28 February. With Central European time, noon on 2 April less 7 ×
// 86400 seconds would be 11:00 on 26 March, not noon, and the note made at 11:59 would wrongly
// stay.
TEST_F(LibraryHousekeepingTest, movesNotesOlderThanThePeriodInCalendarTerms) {
    using Period = VirevidState::AutoDeletePeriod;
    const AgeCase cases[] = {
        // Across the change to summer time in Central Europe: seven days, not 7 × 86400 s.
        {"one week", Period::oneWeek, QDate(2026, 4, 2), QDate(2026, 3, 26)},
        {"one month from the 31st", Period::oneMonth, QDate(2026, 3, 31), QDate(2026, 2, 28)},
        {"three months from the 31st", Period::threeMonths, QDate(2026, 5, 31), QDate(2026, 2, 28)},
        {"six months into a 30-day month", Period::sixMonths, QDate(2026, 3, 31), QDate(2025, 9, 30)},
        {"one year from a leap day", Period::oneYear, QDate(2028, 2, 29), QDate(2027, 2, 28)},
    };
    const QTime noon(12, 0);
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the checks for a log line could be met by a line from the case before.
        log.clear();
        fixture.clock.setNowSeconds(localSeconds(c.today, noon));
        const double cutoff = localSeconds(c.cutoffDate, noon);
        // One note a minute before the cutoff, one exactly on it and one a minute after: only a
        // note strictly older than the cutoff may move.
        const std::shared_ptr<Message> older = makeNote(cutoff - 60);
        const std::shared_ptr<Message> atCutoff = makeNote(cutoff);
        const std::shared_ptr<Message> younger = makeNote(cutoff + 60);
        // Meetings age like other notes here, although the oversized audio cleanup leaves them
        // alone.
        const std::shared_ptr<Message> meeting = makeNote(cutoff - 60, MessageSourceType::meeting);
        publish({younger, older, atCutoff, meeting});
        enableAutoDelete(c.period);

        runTask(housekeeping.runAutoDelete());

        EXPECT_TRUE(older->isDeleted());
        EXPECT_TRUE(meeting->isDeleted());
        EXPECT_FALSE(atCutoff->isDeleted());
        EXPECT_FALSE(younger->isDeleted());
        // The deletion time is the time of the run, not the cutoff, because the note's stay in the
        // Recycle Bin is measured from it.
        EXPECT_EQ(older->deletedAt(), std::optional<double>(fixture.clock.nowSeconds()));
        EXPECT_TRUE(log.contains(u"Auto-deleting messages older than "_s + utcLogDate(cutoff)));
        EXPECT_TRUE(log.contains(u"Moved 2 old messages to Recycle Bin"_s));
        // The move must have reached the index as well, or the note would be back after the next
        // load.
        EXPECT_TRUE(rowsOnDisk().value(older->id()).value(u"isDeleted"_s).toBool());
    }
}

// The line with the cutoff is logged by each run that has a period, even if nothing matches. The
// line with the count appears only when at least one note moved.
TEST_F(LibraryHousekeepingTest, logsNothingAfterTheCutoffWhenNoNoteIsOldEnough) {
    const std::shared_ptr<Message> recent = makeNote(fixture.clock.nowSeconds() - 3600);
    publish({recent});
    enableAutoDelete(VirevidState::AutoDeletePeriod::oneWeek);

    runTask(housekeeping.runAutoDelete());

    EXPECT_EQ(log.countStartingWith(u"Auto-deleting messages older than "_s), 1);
    EXPECT_EQ(log.countStartingWith(u"Moved "_s), 0);
    EXPECT_FALSE(recent->isDeleted());
}

// A run does two jobs: it moves old notes and it empties expired ones from the Recycle Bin. The
// settings govern the first job only, so the second has to happen in both cases here.
TEST_F(LibraryHousekeepingTest, expiresTheRecycleBinWhateverTheSettingsSay) {
    struct Setting {
        const char* name;
        bool enabled;
        VirevidState::AutoDeletePeriod period;
    };
    const Setting settings[] = {
        {"switched off", false, VirevidState::AutoDeletePeriod::oneWeek},
        {"period never", true, VirevidState::AutoDeletePeriod::never},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        log.clear();
        const double now = fixture.clock.nowSeconds();
        // At five years it is older than any period used in these tests, so it would move if the
        // switch or the period were ignored.
        const std::shared_ptr<Message> ancient = makeNote(now - 5 * 365 * 86400.0);
        const std::shared_ptr<Message> expired = makeNote(now - 90 * 86400.0);
        expired->setIsDeleted(true);
        // Expiry goes by the time in the bin, here 31 days, and not by the age of the note.
        expired->setDeletedAt(now - 31 * 86400.0);
        publish({ancient, expired});
        state->setAutoDeleteEnabled(setting.enabled);
        state->setAutoDeletePeriod(setting.period);

        runTask(housekeeping.runAutoDelete());

        // The expired note must be gone from the list, not just marked, while the ancient one
        // stays and is not even in the bin.
        ASSERT_EQ(state->messages().size(), 1);
        EXPECT_EQ(state->messages().constFirst(), ancient);
        EXPECT_FALSE(ancient->isDeleted());
        EXPECT_EQ(log.countStartingWith(u"Auto-deleting"_s), 0);
    }
}

TEST_F(LibraryHousekeepingTest, aStoredPeriodThatCannotBeReadMovesNothingUntilAPeriodIsChosen) {
    // The settings are seeded before the second state is built, so that it starts with a period it
    // cannot read while the switch is on.
    fixture.settings.seed(u"autoDeleteEnabled"_s, true);
    fixture.settings.seed(u"autoDeletePeriod"_s, u"Forever"_s);
    VirevidState held(services(), true);
    LibraryContext heldContext{held, *storage, meetings, work, fixture.clock, fixture.clock};
    // The bin, deletion and housekeeping of the fixture work on the fixture's own state, so this
    // second state needs its own set, all bound to the same context.
    LibraryRecycleBin heldBin{heldContext};
    PermanentDeletion heldDeletion{heldContext};
    LibraryHousekeeping heldHousekeeping{heldContext, heldBin, heldDeletion};
    const std::shared_ptr<Message> old = makeNote(fixture.clock.nowSeconds() - 2 * 365 * 86400.0);
    // These are the steps of publish, repeated because that helper fills the other state.
    held.setMessages({old});
    held.refreshMessageIndexCaches();
    ASSERT_TRUE(held.library().saveMessages());

    runTask(heldHousekeeping.runAutoDelete());

    EXPECT_FALSE(old->isDeleted());
    EXPECT_EQ(log.countStartingWith(u"Auto-deleting"_s), 0);
    // The run must not write a default over the text it could not read.
    EXPECT_EQ(fixture.settings.values().value(u"autoDeletePeriod"_s).toString(), u"Forever"_s);

    // Choosing a period ends the hold. The note is two years old, so the same run that spared it
    // before now moves it.
    held.setAutoDeletePeriod(VirevidState::AutoDeletePeriod::oneYear);
    runTask(heldHousekeeping.runAutoDelete());
    EXPECT_TRUE(old->isDeleted());
    // The local state is destroyed at the end of this test, before the fixture's destructor does
    // its own wait.
    storage->waitForPendingSaves();
}

// Steps the fake clock through three runs and then destroys the state, which must take the timer
// with it.
TEST_F(LibraryHousekeepingTest, runsAtStartAndEveryTwentyFourHoursUntilTheStateIsGone) {
    enableAutoDelete(VirevidState::AutoDeletePeriod::oneWeek);
    publish({makeNote(fixture.clock.nowSeconds() - 30 * 86400.0)});
    const QString runLine = u"Auto-deleting messages older than "_s;

    housekeeping.scheduleAutoDelete();
    EXPECT_EQ(log.countStartingWith(runLine), 0) << "the first run belongs to a later turn";
    // Advancing by nothing fires the timer that is already due, which is how the first run starts
    // on a later turn.
    fixture.clock.advance(0.0);
    waitForLineCount(runLine, 1);
    EXPECT_TRUE(state->messages().constFirst()->isDeleted());

    // One second short of a day. Handling the pending events gives a run that started too early
    // the chance to show itself in the log.
    fixture.clock.advance(86400.0 - 1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.countStartingWith(runLine), 1);
    fixture.clock.advance(1.0);
    waitForLineCount(runLine, 2);
    fixture.clock.advance(86400.0);
    waitForLineCount(runLine, 3);

    // Saves have to finish before the state goes. From here on the context refers to a destroyed
    // state, so the test may only move the clock and read the log.
    storage->waitForPendingSaves();
    state.reset();
    EXPECT_EQ(fixture.clock.pendingTimerCount(), 0);
    // Three more days would bring three more runs if a timer had survived.
    fixture.clock.advance(3 * 86400.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.countStartingWith(runLine), 3);
}

// --- Oversized audio --------------------------------------------------------------

TEST_F(LibraryHousekeepingTest, deletesOnlyFilesStrictlyAboveTheLimitAndKeepsTheirNotes) {
    const QString folder = mediaFolder(MessageSourceType::recorded);
    const QString atLimitPath = folder + u"/at-limit.wav"_s;
    const QString abovePath = folder + u"/above.wav"_s;
    // The two files differ by a single byte, 52,428,800 against 52,428,801, which pins the
    // comparison as greater than and not greater or equal.
    const std::shared_ptr<Message> atLimit = noteWithAudio(atLimitPath, 50 * kMegabyte);
    const std::shared_ptr<Message> above = noteWithAudio(abovePath, 50 * kMegabyte + 1);
    // The thumbnail is not audio, so its name has to stay on the note when the audio is taken
    // away.
    above->setVideoThumbnailFilename(u"above.jpg"_s);
    publish({atLimit, above});
    const QJsonObject atLimitRow = messageRowJson(*atLimit);
    state->setDeleteOversizedFilesEnabled(true);
    log.clear();

    const qint64 freed = housekeeping.cleanupOversizedAudioFiles(50);

    EXPECT_EQ(freed, 50 * kMegabyte + 1);
    // The state keeps the amount in megabytes as an unrounded fraction, a little over 50 here,
    // while the log and return value give 50 MB and the exact bytes.
    EXPECT_DOUBLE_EQ(state->lastClearedStorage(), static_cast<double>(50 * kMegabyte + 1) / kMegabyte);
    EXPECT_TRUE(QFileInfo::exists(atLimitPath));
    EXPECT_FALSE(QFileInfo::exists(abovePath));
    EXPECT_EQ(messageRowJson(*atLimit), atLimitRow);
    EXPECT_FALSE(above->audioFileURLString().has_value());
    EXPECT_EQ(above->audioRemovalReason(), std::optional(TranscriptAudioRemovalReason::automaticRetention));
    EXPECT_EQ(above->text(), u"kept words"_s);
    EXPECT_EQ(above->videoThumbnailFilename(), std::optional<QString>(u"above.jpg"_s));
    // The row on disk equals the note in memory, so the removal of the audio reference was saved
    // too.
    EXPECT_EQ(rowsOnDisk().value(above->id()), messageRowJson(*above));
    QStringList cleanupLines = log.lines();
    // Lines that open with a bracket are left out, so the exact comparison below covers the
    // remaining lines and their order.
    cleanupLines.removeIf([](const QString& line) { return line.startsWith(u'['); });
    EXPECT_EQ(cleanupLines, (QStringList{u"Checking audio files for size > 50 MB"_s,
                                        u"Found oversized audio file: above.wav, size: 50 MB"_s,
                                        u"Deleted 1 oversized audio files, freed 50 MB"_s}));
    // The status text has a singular form for one file, unlike the log line, which says files for
    // any number.
    EXPECT_EQ(work.statusTexts, QStringList{u"Deleted 1 oversized audio file"_s});
}

// Running again must find nothing, because the first run cleared the reference of the large note.
// Neither the index nor the folder may be written.
TEST_F(LibraryHousekeepingTest, aSecondCleanupChangesNothing) {
    const QString folder = mediaFolder(MessageSourceType::imported);
    const std::shared_ptr<Message> large =
        noteWithAudio(folder + u"/large.m4a"_s, 80 * kMegabyte, MessageSourceType::imported);
    const std::shared_ptr<Message> small =
        noteWithAudio(folder + u"/small.m4a"_s, 3 * kMegabyte, MessageSourceType::imported);
    publish({large, small});
    state->setDeleteOversizedFilesEnabled(true);
    ASSERT_EQ(housekeeping.cleanupOversizedAudioFiles(10), 80 * kMegabyte);
    const QByteArray index = indexBytes();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    const QJsonObject largeRow = messageRowJson(*large);
    // Saving the index ends in a rename, so an unchanged count shows that no save took place, even
    // one that would write the same bytes.
    const int writes = fixture.fileOps.count(FileOps::Op::rename);
    log.clear();

    EXPECT_EQ(housekeeping.cleanupOversizedAudioFiles(10), 0);

    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(fixture.fileOps.count(FileOps::Op::rename), writes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
    EXPECT_EQ(messageRowJson(*large), largeRow);
    EXPECT_EQ(log.lines(), QStringList{u"Checking audio files for size > 10 MB"_s});
    // A run that frees nothing still records its result: the 80 of the first run becomes 0. This
    // differs from a cleanup that is switched off, which leaves the old value.
    EXPECT_EQ(state->lastClearedStorage(), 0.0);
}

TEST_F(LibraryHousekeepingTest, doesNothingWhileSwitchedOff) {
    const QString path = mediaFolder(MessageSourceType::recorded) + u"/large.wav"_s;
    const std::shared_ptr<Message> note = noteWithAudio(path, 90 * kMegabyte);
    publish({note});
    // An arbitrary value that must survive: while switched off, the cleanup returns before it
    // logs, looks at files or resets this number.
    state->setLastClearedStorage(12.5);
    log.clear();

    EXPECT_EQ(housekeeping.cleanupOversizedAudioFiles(1), 0);

    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(note->audioFileURLString().has_value());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(state->lastClearedStorage(), 12.5);
}

TEST_F(LibraryHousekeepingTest, aFailedIndexSaveKeepsEveryFileAndNote) {
    const QString folder = mediaFolder(MessageSourceType::recorded);
    const std::shared_ptr<Message> first = noteWithAudio(folder + u"/first.wav"_s, 70 * kMegabyte);
    const std::shared_ptr<Message> second = noteWithAudio(folder + u"/second.wav"_s, 60 * kMegabyte);
    publish({first, second});
    const QJsonObject firstRow = messageRowJson(*first);
    const QJsonObject secondRow = messageRowJson(*second);
    const QByteArray index = indexBytes();
    state->setDeleteOversizedFilesEnabled(true);
    // The durable write and its atomic fallback.
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    // With one failure alone the fallback would still write the index and the cleanup would go on.
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);

    EXPECT_EQ(housekeeping.cleanupOversizedAudioFiles(50), 0);

    EXPECT_TRUE(QFileInfo::exists(folder + u"/first.wav"_s));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/second.wav"_s));
    // No removal was even tried. The index without the references has to be saved first, so that a
    // file is never deleted while the stored row still names it.
    EXPECT_EQ(fixture.fileOps.count(FileOps::Op::unlinkat), 0);
    // The notes had already lost their audio in memory for the save, so they must get every field
    // back when it fails.
    EXPECT_EQ(messageRowJson(*first), firstRow);
    EXPECT_EQ(messageRowJson(*second), secondRow);
    EXPECT_EQ(indexBytes(), index);
    EXPECT_TRUE(log.contains(u"Cancelled oversized audio cleanup because the message index could not be saved"_s));
    EXPECT_EQ(log.countStartingWith(u"Deleted "_s), 0);
    EXPECT_TRUE(work.statusTexts.isEmpty());
}

TEST_F(LibraryHousekeepingTest, aFailedDeletionPutsTheNotesAudioBackAndSavesIt) {
    const QString folder = mediaFolder(MessageSourceType::recorded);
    const std::shared_ptr<Message> a = noteWithAudio(folder + u"/a.wav"_s, 20 * kMegabyte);
    const std::shared_ptr<Message> b = noteWithAudio(folder + u"/b.wav"_s, 30 * kMegabyte);
    const std::shared_ptr<Message> c = noteWithAudio(folder + u"/c.wav"_s, 40 * kMegabyte);
    publish({a, b, c});
    const QJsonObject bRow = messageRowJson(*b);
    state->setDeleteOversizedFilesEnabled(true);
    // The last argument lets one removal pass before the failure: a.wav is deleted, b.wav fails,
    // and c.wav is still attempted.
    fixture.fileOps.failNext(FileOps::Op::unlinkat, EACCES, 1);

    // Only files really removed count: 20 + 40 = 60 MB, without the 30 MB of b.wav.
    EXPECT_EQ(housekeeping.cleanupOversizedAudioFiles(10), 60 * kMegabyte);

    EXPECT_FALSE(QFileInfo::exists(folder + u"/a.wav"_s));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/b.wav"_s));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/c.wav"_s));
    EXPECT_EQ(messageRowJson(*b), bRow);
    // The first save wrote this row without its audio, so a second save must have followed the
    // failed removal to bring it back.
    EXPECT_EQ(rowsOnDisk().value(b->id()), bRow);
    EXPECT_FALSE(a->audioFileURLString().has_value());
    EXPECT_EQ(rowsOnDisk().value(a->id()), messageRowJson(*a));
    EXPECT_EQ(log.countStartingWith(u"Could not remove oversized audio b.wav: "_s), 1);
    EXPECT_TRUE(log.contains(u"Deleted 2 oversized audio files, freed 60 MB"_s));
    EXPECT_EQ(work.statusTexts, QStringList{u"Deleted 2 oversized audio files"_s});
}

// Follows the longest failing path: the index is saved without the audio, the removal fails, the
// note gets its audio back in memory, and the save of that fails as well.
TEST_F(LibraryHousekeepingTest, logsWhenTheRestoredNotesCannotBeSaved) {
    const QString folder = mediaFolder(MessageSourceType::recorded);
    const std::shared_ptr<Message> note = noteWithAudio(folder + u"/stuck.wav"_s, 20 * kMegabyte);
    publish({note});
    const QJsonObject before = messageRowJson(*note);
    state->setDeleteOversizedFilesEnabled(true);
    fixture.fileOps.failNext(FileOps::Op::unlinkat, EACCES);
    // The first save writes; the second fails in both its ways.
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC, 1);
    // Together with the failure above, the first rename succeeds and the second and third fail,
    // which are the two ways of the second save.
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);

    EXPECT_EQ(housekeeping.cleanupOversizedAudioFiles(10), 0);

    EXPECT_TRUE(QFileInfo::exists(folder + u"/stuck.wav"_s));
    EXPECT_EQ(messageRowJson(*note), before);
    EXPECT_TRUE(log.contains(u"Could not persist restored media references after cleanup failures"_s));
    EXPECT_EQ(log.countStartingWith(u"Deleted "_s), 0);
}

TEST_F(LibraryHousekeepingTest, skipsNotesItMustNotTouch) {
    const QString recorded = mediaFolder(MessageSourceType::recorded);
    const QString outside = fixture.root.path() + u"/outside"_s;
    QDir().mkpath(outside);
    // The target is far above the limit, so a cleanup that followed the link would find it worth
    // deleting.
    writeSparseFile(outside + u"/linked.wav"_s, 90 * kMegabyte);
    ASSERT_TRUE(QFile::link(outside + u"/linked.wav"_s, recorded + u"/link.wav"_s));

    struct Case {
        const char* name;
        QString path;
        MessageSourceType source = MessageSourceType::recorded;
        // Runs once the note exists but before it is published, since being played or imported is
        // recorded by the note's id.
        std::function<void(Message&)> prepare = [](Message&) {};
    };
    // Each file is 90 MB against a limit of 1 MB, so size never explains why it stays. Two paths
    // begin with the library folder as text but lead out of it, by way of .. or a link, so
    // comparing prefixes is not enough.
    const Case cases[] = {
        {"in the Recycle Bin", recorded + u"/deleted.wav"_s, MessageSourceType::recorded,
         [](Message& note) { note.setIsDeleted(true); }},
        {"a meeting", mediaFolder(MessageSourceType::meeting) + u"/meeting.m4a"_s, MessageSourceType::meeting},
        {"being played", recorded + u"/playing.wav"_s, MessageSourceType::recorded,
         [this](Message& note) { state->setCurrentlyPlayingMessageID(note.id()); }},
        {"being imported", recorded + u"/importing.wav"_s, MessageSourceType::recorded,
         [this](Message& note) { state->mediaImport().activeAudioImportIDs.insert(note.id()); }},
        {"outside the library", outside + u"/outside.wav"_s},
        {"outside through ..", recorded + u"/../../../../../outside/dotted.wav"_s},
        {"a link out of the library", recorded + u"/link.wav"_s},
        {"in another source's folder", mediaFolder(MessageSourceType::imported) + u"/elsewhere.wav"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Message> note;
        // Creating the file through noteWithAudio would write through the link into its target, so
        // here only the note is made.
        if (QFileInfo(c.path).isSymLink()) {
            note = makeNote(fixture.clock.nowSeconds() - 60, c.source);
            note->setAudioFileURLString(QUrl::fromLocalFile(c.path).toString(QUrl::FullyEncoded));
        } else {
            note = noteWithAudio(c.path, 90 * kMegabyte, c.source);
        }
        c.prepare(*note);
        publish({note});
        const QJsonObject before = messageRowJson(*note);
        state->setDeleteOversizedFilesEnabled(true);
        log.clear();

        EXPECT_EQ(housekeeping.cleanupOversizedAudioFiles(1), 0);

        // For the link this follows through to the target, so it covers both.
        EXPECT_TRUE(QFileInfo::exists(c.path));
        EXPECT_EQ(messageRowJson(*note), before);
        EXPECT_EQ(log.countStartingWith(u"Found oversized"_s), 0);
        // Playing and importing are kept in the state, not in the note, so they are reset to let
        // each case stand on its own.
        state->setCurrentlyPlayingMessageID(std::nullopt);
        state->mediaImport().activeAudioImportIDs.clear();
    }
    EXPECT_TRUE(QFileInfo::exists(outside + u"/linked.wav"_s));
}

// Two notes name one file. The second is in the Recycle Bin and would not qualify for cleanup
// itself, but its reference still counts and keeps the file for both.
TEST_F(LibraryHousekeepingTest, keepsAFileAnotherNoteStillRefersTo) {
    const QString path = mediaFolder(MessageSourceType::recorded) + u"/shared.wav"_s;
    const std::shared_ptr<Message> live = noteWithAudio(path, 90 * kMegabyte);
    const std::shared_ptr<Message> binned = makeNote(fixture.clock.nowSeconds() - 60);
    binned->setAudioFileURLString(live->audioFileURLString());
    binned->setIsDeleted(true);
    publish({live, binned});
    const QJsonObject before = messageRowJson(*live);
    state->setDeleteOversizedFilesEnabled(true);

    EXPECT_EQ(housekeeping.cleanupOversizedAudioFiles(1), 0);

    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(messageRowJson(*live), before);
}

} // namespace
