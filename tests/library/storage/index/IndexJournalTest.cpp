#include "library/storage/load/IndexJournal.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include "IndexTestNotes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Op = FileOps::Op;
using Notes = QList<std::shared_ptr<Message>>;
using IndexJournal::Source;
using IndexJournal::Span;

QByteArray wholeIndexOf(const Notes& notes) {
    QList<MessageSnapshotEncoder::Snapshot> snapshots;
    for (const auto& note : notes)
        snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note)));
    return std::get<QByteArray>(MessageSnapshotEncoder::encodeAll(snapshots));
}

// Ids and titles, which tell a list read back from the one saved.
QStringList summaryOf(const Notes& notes) {
    QStringList lines;
    for (const auto& note : notes)
        lines.append(note->id().toString() + u' ' + note->title().value_or(QString()) + u' ' + note->text());
    return lines;
}

struct stat statusOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// --- The file's form ----------------------------------------------------------

struct Written {
    QByteArray index = "[aaaa,bbbb,cccc]";
    QByteArray journal;
};

// A journal over `index` whose two entries make "[aaaa,xx,cccc]" and then
// "[aaaa,xx,yyy]": the second copies the first's fresh row from the journal.
Written twoEntries() {
    Written w;
    struct stat info {};
    info.st_size = w.index.size();
    info.st_mtim.tv_sec = 5;
    w.journal = IndexJournal::header(IndexJournal::baseOfBytes(info, w.index));
    const qint64 firstAt = w.journal.size();
    const IndexJournal::Entry first =
        IndexJournal::entry("xx", {{Source::index, 1, 4}, {Source::fresh, 0, 2}, {Source::index, 11, 4}});
    w.journal += first.bytes;
    const IndexJournal::Entry second = IndexJournal::entry(
        "yyy", {{Source::index, 1, 4}, {Source::journal, firstAt + first.freshAt, 2}, {Source::fresh, 0, 3}});
    w.journal += second.bytes;
    return w;
}

struct stat baseStatus(const Written& w) {
    struct stat info {};
    info.st_size = w.index.size();
    info.st_mtim.tv_sec = 5;
    return info;
}

} // namespace

TEST(IndexJournalForm, theLastEntryMakesTheIndexFromTheIndexTheJournalAndItsOwnRows) {
    const Written w = twoEntries();
    const std::optional<IndexJournal::Parsed> parsed = IndexJournal::parse(w.journal);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->entries, 2);
    EXPECT_EQ(parsed->base, IndexJournal::baseOfBytes(baseStatus(w), w.index));
    EXPECT_EQ(IndexJournal::assemble(*parsed, w.index, w.journal), QByteArray("[aaaa,xx,yyy]"));
}

// Whatever follows the last intact entry is what a crash or a failed append
// left: it never counts, and the entry before it is the index.
TEST(IndexJournalForm, anEntryCutOffOrDamagedLeavesTheOneBeforeIt) {
    const Written w = twoEntries();
    const qsizetype secondAt = w.journal.lastIndexOf("\nE ") + 1;
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        qsizetype entries;
        QByteArray index;
    };
    const Case cases[] = {
        {"its last byte missing", [](QByteArray j) { return j.chopped(1); }, 1, "[aaaa,xx,cccc]"},
        {"cut in its first line", [&](QByteArray j) { return j.first(secondAt + 3); }, 1, "[aaaa,xx,cccc]"},
        {"a fresh byte changed", [&](QByteArray j) { j[j.lastIndexOf("yyy")] = 'z'; return j; }, 1, "[aaaa,xx,cccc]"},
        {"garbage after it", [](QByteArray j) { return j + "E 3 9 00\nzzz"; }, 2, "[aaaa,xx,yyy]"},
        {"a first entry cut off", [&](QByteArray j) { return j.first(j.indexOf('\n') + 5); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray journal = c.damage(w.journal);
        const std::optional<IndexJournal::Parsed> parsed = IndexJournal::parse(journal);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->entries, c.entries);
        EXPECT_EQ(IndexJournal::assemble(*parsed, w.index, journal).value_or(QByteArray()), c.index);
    }
    EXPECT_FALSE(IndexJournal::parse("[{\"id\":1}]"));
}

// A span may name only bytes that were there when its entry was written.
TEST(IndexJournalForm, refusesSpansBeyondWhatTheirEntryCouldRead) {
    const Written w = twoEntries();
    const qint64 journalSize = w.journal.size();
    const std::vector<Span> refused[] = {
        {{Source::index, 1, w.index.size()}},
        // Each within its file, but the index whole many times over.
        std::vector<Span>(64, Span{Source::index, 0, w.index.size()}),
        {{Source::journal, journalSize - 2, 4}},
        {{Source::fresh, 0, 5}},
    };
    for (const std::vector<Span>& spans : refused) {
        const QByteArray journal = w.journal + IndexJournal::entry("abcd", spans).bytes;
        const std::optional<IndexJournal::Parsed> parsed = IndexJournal::parse(journal);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->entries, 2);
    }
}

// --- The store ----------------------------------------------------------------

namespace {

// A store over the fixture's library whose index takes a journal at any size.
class IndexJournalStoreTest : public ::testing::Test {
public:
    void SetUp() override {
        QDir().mkpath(library);
        fixture.indexJournalSmallestIndex = 1;
        storage = open();
        notes = makeNotes(40);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        written = readFileBytes(index);
    }

    std::unique_ptr<TranscriptStorage> open() {
        auto store = fixture.makeStorage();
        store->setLoadedIndexFolder(library);
        return store;
    }
    // A few changes of one operation each, as an editing session makes them.
    void changeAFewNotes() {
        notes[5]->setTitle(u"Renamed"_s);
        notes.removeAt(10);
        notes.insert(0, makeNote(100));
    }
    bool journalExists() const { return QFile::exists(journal); }
    // The index a load makes of the files as they are, without writing.
    QByteArray indexAsALoadMakesIt() const {
        const QByteArray indexBytes = readFileBytes(index);
        if (!journalExists())
            return indexBytes;
        const QByteArray journalBytes = readFileBytes(journal);
        const std::optional<IndexJournal::Parsed> parsed = IndexJournal::parse(journalBytes);
        if (!parsed)
            return {};
        return IndexJournal::assemble(*parsed, indexBytes, journalBytes).value_or(QByteArray());
    }
    // The durable write and the plain one after it both fail.
    void failWholeWrites() {
        fixture.fileOps.failNext(Op::rename, ENOSPC);
        fixture.fileOps.failNext(Op::rename, ENOSPC);
    }
    // What a store opened after the program ended without its quit reads.
    Notes loadAfterACrash() {
        std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorage();
        return fresh->loadMessages();
    }

    TranscriptStorageFixture fixture;
    QString library = fixture.defaultLibrary();
    QString index = library + u"/messages.json"_s;
    QString journal = index + u".journal"_s;
    std::unique_ptr<TranscriptStorage> storage;
    Notes notes;
    QByteArray written;
    QStringList firstSave;
};

} // namespace

TEST_F(IndexJournalStoreTest, aFewChangedNotesGoToTheJournalAndTheNextLoadWritesThemIntoTheIndex) {
    changeAFewNotes();
    LogCapture log;
    ASSERT_TRUE(storage->saveMessages(notes, false));
    notes[20]->setText(u"Edited in a second save"_s);
    ASSERT_TRUE(runTask(storage->saveMessagesWithoutBlockingMainActor(notes)));
    EXPECT_EQ(readFileBytes(index), written);
    EXPECT_TRUE(journalExists());
    EXPECT_EQ(log.lines().filter(u"event=journal-append "_s).size(), 2);
    EXPECT_TRUE(log.lines().filter(u"event=write "_s).isEmpty());

    const Notes loaded = loadAfterACrash();
    EXPECT_EQ(summaryOf(loaded), summaryOf(notes));
    // The index is then exactly what a whole save of the list writes.
    EXPECT_EQ(readFileBytes(index), wholeIndexOf(notes));
    EXPECT_FALSE(journalExists());
}

TEST_F(IndexJournalStoreTest, eachOfALongRunOfSmallSavesIsWhatALoadAfterACrashReads) {
    // Each save is built over the rows of the one before (which it took in
    // turn from the one before it), so a row misplaced once is written
    // wrong by every save after it.
    const auto edits = std::to_array<std::function<void(Notes&)>>({
        [](Notes& n) { n.first()->setTitle(u"First renamed"_s); },
        [](Notes& n) { n.insert(0, makeNote(200)); },
        [](Notes& n) { n[n.size() / 2]->setText(u"Middle edited"_s); },
        [](Notes& n) { n.removeAt(3); },
        [](Notes& n) { n.append(makeNote(201)); },
        [](Notes& n) { n.last()->setTitle(u"Last renamed"_s); },
        [](Notes& n) { n.removeLast(); },
        [](Notes& n) {
            n.removeAt(7);
            n.insert(20, makeNote(202));
        },
        [](Notes& n) { n.move(2, n.size() - 3); },
        [](Notes&) {},
    });
    for (int i = 0; i < 160; ++i)
        notes.append(makeNote(300 + i));
    ASSERT_TRUE(storage->saveWholeIndex(notes));
    LogCapture log;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < edits.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", edit " << k);
            edits[k](notes);
            if (k % 2 == 0)
                ASSERT_TRUE(storage->saveMessages(notes, false));
            else
                ASSERT_TRUE(runTask(storage->saveMessagesWithoutBlockingMainActor(notes)));
            ASSERT_EQ(indexAsALoadMakesIt(), wholeIndexOf(notes));
        }
    }
    EXPECT_GE(log.lines().filter(u"event=journal-append "_s).size(), 10);
}

TEST_F(IndexJournalStoreTest, theQuitsSaveWritesTheIndexWholeAndRemovesTheJournal) {
    changeAFewNotes();
    ASSERT_TRUE(storage->saveMessages(notes, false));
    ASSERT_TRUE(journalExists());
    // A forced flush, which reads every note afresh, is as small a save.
    notes[7]->setTitle(u"Flushed"_s);
    ASSERT_TRUE(storage->saveMessages(notes, true));
    EXPECT_EQ(readFileBytes(index), written);
    // The file alone does not hold the notes while the journal is there.
    EXPECT_FALSE(storage->indexHoldsMessages(notes));
    ASSERT_TRUE(storage->saveWholeIndex(notes));
    const QByteArray flushed = readFileBytes(index);
    EXPECT_EQ(flushed, wholeIndexOf(notes));
    EXPECT_FALSE(journalExists());
    EXPECT_TRUE(storage->indexHoldsMessages(notes));
    // The next small save starts a journal over the index just written.
    notes[3]->setTitle(u"After the flush"_s);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(readFileBytes(index), flushed);
    EXPECT_TRUE(journalExists());
    EXPECT_EQ(summaryOf(loadAfterACrash()), summaryOf(notes));
}

TEST_F(IndexJournalStoreTest, aJournalPastAQuarterOfTheIndexIsWrittenIntoIt) {
    LogCapture log;
    int appends = 0;
    qsizetype largestJournal = 0;
    for (int n = 0; n < 40 && !log.lines().filter(u"event=write "_s).size(); ++n) {
        notes[n % 7]->setText(QString(200, QChar(u'a' + n % 26)));
        ASSERT_TRUE(storage->saveMessages(notes, false));
        appends = log.lines().filter(u"event=journal-append "_s).size();
        largestJournal = std::max(largestJournal, readFileBytes(journal).size());
    }
    EXPECT_GE(appends, 2);
    ASSERT_EQ(log.lines().filter(u"event=write "_s).size(), 1);
    EXPECT_EQ(readFileBytes(index), wholeIndexOf(notes));
    EXPECT_FALSE(journalExists());
    // It never grew past a quarter of the index it was written over.
    EXPECT_LE(largestJournal, written.size() / 4);
}

TEST_F(IndexJournalStoreTest, aJournalOverAnIndexReplacedSinceIsSetAsideAndTheIndexLoadsAsItIs) {
    changeAFewNotes();
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const QByteArray journaled = readFileBytes(journal);
    const Notes other = makeNotes(3);
    writeFileBytes(index, wholeIndexOf(other));
    LogCapture log;
    EXPECT_EQ(summaryOf(loadAfterACrash()), summaryOf(other));
    EXPECT_EQ(readFileBytes(index), wholeIndexOf(other));
    EXPECT_FALSE(journalExists());
    const QStringList aside = QDir(library).entryList({u"messages.json.journal.unapplied-*"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFileBytes(library + u'/' + aside[0]), journaled);
    EXPECT_EQ(log.lines().filter(u"Set the index journal aside as "_s).size(), 1);
}

TEST_F(IndexJournalStoreTest, aCrashInTheMiddleOfAnAppendLoadsTheSaveBeforeIt) {
    changeAFewNotes();
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const QStringList first = summaryOf(notes);
    const qsizetype firstSize = readFileBytes(journal).size();
    notes[30]->setTitle(u"Being saved when the power went"_s);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const QStringList second = summaryOf(notes);
    const QByteArray whole = readFileBytes(journal);
    ASSERT_GT(whole.size(), firstSize + 2);
    storage.reset();
    const struct stat original = statusOf(index);
    const qsizetype cuts[] = {firstSize, firstSize + 1, (firstSize + whole.size()) / 2, whole.size() - 1,
                              whole.size()};
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        // The index as the journal was written over it (the load before
        // rewrote it), and the journal as far as the crash let it go.
        writeFileBytes(index, written);
        const struct timespec times[2] = {original.st_atim, original.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(index).constData(), times, 0), 0);
        writeFileBytes(journal, whole.first(cut));
        EXPECT_EQ(summaryOf(loadAfterACrash()), cut == whole.size() ? second : first);
        EXPECT_FALSE(journalExists());
    }
}

// A journal whose append fails leaves the save to a whole write.
TEST_F(IndexJournalStoreTest, anAppendThatFailsIsWrittenWholeInstead) {
    struct Case {
        const char* name;
        bool journalBefore;
    };
    for (const Case c : {Case{"the journal's first entry", false}, Case{"a later entry", true}}) {
        SCOPED_TRACE(c.name);
        if (c.journalBefore) {
            notes[1]->setTitle(u"Journaled first"_s);
            ASSERT_TRUE(storage->saveMessages(notes, false));
            ASSERT_TRUE(journalExists());
        }
        notes[2]->setTitle(QString::fromLatin1(c.name));
        fixture.fileOps.failNext(Op::fsync, EIO);
        LogCapture log;
        ASSERT_TRUE(storage->saveMessages(notes, false));
        EXPECT_EQ(log.lines().filter(u"event=journal-append-failed step=fsync "_s).size(), 1);
        EXPECT_EQ(readFileBytes(index), wholeIndexOf(notes));
        EXPECT_FALSE(journalExists());
        EXPECT_EQ(summaryOf(loadAfterACrash()), summaryOf(notes));
    }
}

TEST_F(IndexJournalStoreTest, aLoadThatCannotWriteTheJournalInKeepsItUntilTheNextSave) {
    changeAFewNotes();
    ASSERT_TRUE(storage->saveMessages(notes, false));
    storage.reset();
    std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorage();
    fixture.fileOps.failNext(Op::rename, EIO);
    const Notes loaded = fresh->loadMessages();
    EXPECT_EQ(summaryOf(loaded), summaryOf(notes));
    EXPECT_EQ(readFileBytes(index), written);
    EXPECT_TRUE(journalExists());
    ASSERT_TRUE(fresh->saveMessages(loaded, false));
    fresh->waitForPendingSaves();
    EXPECT_EQ(readFileBytes(index), wholeIndexOf(loaded));
    EXPECT_FALSE(journalExists());
}

// A save may come while a load writes the journal into the index (the
// reload reads the file while the user goes on editing): it lands in the
// journal, or writes the index whole and removes the journal, before the
// load's new index would replace the file. The load then leaves the files
// as the save left them.
TEST_F(IndexJournalStoreTest, aSaveWhileTheLoadWritesTheJournalInIsWhatTheNextLoadReads) {
    struct Case {
        const char* name;
        bool whole;
    };
    for (const Case c : {Case{"a journaled save", false}, Case{"a whole save", true}}) {
        SCOPED_TRACE(c.name);
        changeAFewNotes();
        ASSERT_TRUE(storage->saveMessages(notes, false));
        ASSERT_TRUE(journalExists());
        bool saved = false;
        // The load's first fsync is that of the index it puts together.
        fixture.fileOps.runAfter(Op::fsync, [&] {
            notes[8]->setTitle(QString::fromLatin1(c.name));
            saved = c.whole ? storage->saveWholeIndex(notes) : storage->saveMessages(notes, false);
        });
        storage->loadMessages();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(QDir(library).entryList({u".messages.json.*.tmp"_s}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(summaryOf(loadAfterACrash()), summaryOf(notes));
        // What the load read is not what the store knows of the file now.
        storage = open();
        ASSERT_TRUE(storage->saveMessages(notes, false));
    }
}

// An append that fails part-way, on a disk that then takes no whole write
// either (full), leaves bytes past the journal's last entry, and the store
// no longer appends to it; the saves that entry holds were answered. Until
// a whole write replaces it, the journal is never truncated to start again
// (a crash then would lose them) nor taken as absent.
TEST_F(IndexJournalStoreTest, aJournalNoLongerAppendedToKeepsItsSavesUntilTheIndexIsWrittenWhole) {
    struct Case {
        const char* name;
        std::function<void(IndexJournalStoreTest&)> then;
    };
    const Case cases[] = {
        {"a crash in the next save",
         [](IndexJournalStoreTest& t) {
             const QStringList answered = t.firstSave;
             t.notes.insert(0, makeNote(102));
             t.fixture.fileOps.crashAfter(Op::open);
             EXPECT_THROW(t.storage->saveMessages(t.notes, false), SimulatedCrash);
             t.storage.reset();
             EXPECT_EQ(summaryOf(t.loadAfterACrash()), answered);
         }},
        {"the notes as the index holds them",
         [](IndexJournalStoreTest& t) {
             t.notes.insert(0, makeNote(102));
             t.fixture.fileOps.failNext(Op::open, EIO);
             t.failWholeWrites();
             EXPECT_FALSE(t.storage->saveMessages(t.notes, false));
             t.fixture.fileOps.clearFaults();
             t.notes.remove(0, 3);
             ASSERT_TRUE(t.storage->saveMessages(t.notes, false));
             EXPECT_FALSE(t.journalExists());
             EXPECT_EQ(summaryOf(t.loadAfterACrash()), summaryOf(t.notes));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(library).removeRecursively();
        SetUp();
        notes.insert(0, makeNote(100));
        ASSERT_TRUE(storage->saveMessages(notes, false));
        ASSERT_TRUE(journalExists());
        firstSave = summaryOf(notes);
        notes.insert(0, makeNote(101));
        fixture.fileOps.limitWriteSize(16);
        fixture.fileOps.failNext(Op::write, ENOSPC, 1);
        failWholeWrites();
        EXPECT_FALSE(storage->saveMessages(notes, false));
        fixture.fileOps.limitWriteSize(0);
        c.then(*this);
    }
}

// The journal holds answered saves: an index read without it would lack
// them, and the saves after would write that over them.
TEST_F(IndexJournalStoreTest, aJournalThatCannotBeReadFailsTheLoadAsTheIndexWould) {
    changeAFewNotes();
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const QByteArray journaled = readFileBytes(journal);
    storage.reset();
    for (const Op op : {Op::lstat, Op::open}) {
        SCOPED_TRACE(static_cast<int>(op));
        std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorage();
        fixture.fileOps.failPath(op, journal, EIO);
        LogCapture log;
        const Notes loaded = fresh->loadMessages();
        EXPECT_TRUE(fresh->didFailToLoadMessageIndex());
        EXPECT_TRUE(loaded.isEmpty());
        EXPECT_EQ(log.lines().filter(u"the index journal cannot be "_s).size(), 1);
        EXPECT_FALSE(fresh->saveMessages(loaded, false));
        EXPECT_EQ(readFileBytes(index), written);
        EXPECT_EQ(readFileBytes(journal), journaled);
    }
    EXPECT_EQ(summaryOf(loadAfterACrash()), summaryOf(notes));
}

// The rows of one save come from the index and the journal in turn. A file
// found changed at one of its runs is closed: the runs before it must not
// have been given its descriptor, which the next file opened takes over.
TEST_F(IndexJournalStoreTest, aFileFoundChangedPartWayThroughASaveIsNotReadThroughItsClosedDescriptor) {
    notes.insert(0, makeNote(100));
    notes.insert(20, makeNote(101));
    ASSERT_TRUE(storage->saveMessages(notes, false));
    notes[10]->setTitle(u"Between the journal's rows"_s);
    // The save looks at the journal, the index, then the journal again.
    fixture.fileOps.failNext(Op::fstat, EIO, 2);
    EXPECT_TRUE(storage->saveMessages(notes, false));
    fixture.fileOps.clearFaults();
    storage.reset();
    EXPECT_EQ(summaryOf(loadAfterACrash()), summaryOf(notes));
}

// An append whose fsync fails has written its entry whole: the next load
// may well read it. The store cannot tell, so it takes nothing as unchanged
// beside that journal again, and a later save writes the index whole.
TEST_F(IndexJournalStoreTest, anAppendWhoseSyncFailedIsNotTakenAsNeverWritten) {
    notes.removeAt(3);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    ASSERT_TRUE(journalExists());
    notes.insert(0, makeNote(100));
    fixture.fileOps.failNext(Op::fsync, EIO);
    failWholeWrites();
    EXPECT_FALSE(storage->saveMessages(notes, false));
    // The list the journal's last answered entry holds.
    notes.removeAt(0);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    storage.reset();
    EXPECT_EQ(summaryOf(loadAfterACrash()), summaryOf(notes));
}
