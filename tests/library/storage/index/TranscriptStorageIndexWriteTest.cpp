#include "library/storage/TranscriptStorage.h"

#include "fakes/core/ForwardingFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/MessagePersistenceSnapshotProvider.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include "IndexTestNotes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Op = FileOps::Op;
using Notes = QList<std::shared_ptr<Message>>;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Another program's write into the file itself (not a new file renamed
// over it), which changes its size.
void writeIntoInPlace(const QString& path) {
    QByteArray other = contentOf(path);
    other.replace("note ", "nope! ");
    put(path, other);
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray indexBytesOf(const Notes& notes) {
    QList<MessageSnapshotEncoder::Snapshot> snapshots;
    for (const auto& note : notes)
        snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note)));
    return std::get<QByteArray>(MessageSnapshotEncoder::encodeAll(snapshots));
}

// The note's row as the store writes it.
QByteArray encodedRowOf(Message& note) {
    return std::get<QByteArray>(MessageSnapshotEncoder::encodeRow(makePersistenceSnapshot(note)));
}

// The row a note holds, with its texts written back in; a row kept only as
// its place in the index file is read from `file` there.
QByteArray heldRowOf(Message& note, const QString& file) {
    const MessageIndexRowRef row = note.persistenceSlot()->row();
    if (!row.hasBytes()) {
        QFile in(file);
        if (!row.isPlaced() || !in.open(QIODevice::ReadOnly) || !in.seek(row.fileAt))
            return {};
        return in.read(row.fileLength);
    }
    return MessageSnapshotEncoder::wholeRow(MessageIndexRowSource::of(row, note.text(), note.rawText()));
}

QByteArray messageRowJsonBytes(const Message& note) {
    return QJsonDocument(messageRowJson(note)).toJson(QJsonDocument::Compact);
}

// The fixture's fault layer, plus a failure of the n-th stat of one path:
// other parts of the store stat other paths, and their count is theirs.
class PathStatFault final : public ForwardingFileOps {
public:
    explicit PathStatFault(FileOps& inner) : ForwardingFileOps(inner) {}
    void failStat(const QString& path, int skip, int errorNumber) {
        m_path = QFile::encodeName(path);
        m_skip = skip;
        m_errorNumber = errorNumber;
    }
    // The open of `path` made on another thread than the caller's (a
    // loader's, the persistence queue's) after `skip` others fails with
    // `errorNumber`.
    void failOpenOffThisThread(const QString& path, int skip, int errorNumber) {
        m_openPath = QFile::encodeName(path);
        m_openThread = std::this_thread::get_id();
        m_openSkip = skip;
        m_openError = errorNumber;
    }

    // The same open, after `skip` others, first runs `action`: another
    // program's doing just before it.
    void runBeforeOpenOffThisThread(const QString& path, int skip, std::function<void()> action) {
        m_openPath = QFile::encodeName(path);
        m_openThread = std::this_thread::get_id();
        m_openSkip = skip;
        m_openAction = std::move(action);
        m_openActionArmed = true;
    }

    int open(const char* path, int flags, mode_t mode) override {
        if (m_openActionArmed.load() && m_openPath == path && std::this_thread::get_id() != m_openThread &&
            m_openSkip-- == 0) {
            m_openActionArmed = false;
            m_openAction();
        }
        if (m_openError.load() != 0 && m_openPath == path && std::this_thread::get_id() != m_openThread &&
            m_openSkip-- == 0) {
            errno = m_openError.exchange(0);
            return -1;
        }
        return ForwardingFileOps::open(path, flags, mode);
    }

    int stat(const char* path, struct stat* info) override {
        if (m_errorNumber != 0 && m_path == path && m_skip-- == 0) {
            m_errorNumber = 0;
            errno = EIO;
            return -1;
        }
        return ForwardingFileOps::stat(path, info);
    }
    // The bytes read at offsets or copied from them, as a save takes the
    // rows it copies from the index written before.
    ssize_t pread(int fd, void* buffer, size_t size, off_t offset) override {
        return counted(ForwardingFileOps::pread(fd, buffer, size, offset));
    }
    ssize_t copyFileRange(int fromFd, off_t fromOffset, int toFd, size_t size) override {
        if (!copyInKernel) {
            errno = EXDEV;
            return -1;
        }
        return counted(ForwardingFileOps::copyFileRange(fromFd, fromOffset, toFd, size));
    }
    ssize_t counted(ssize_t got) {
        if (got > 0)
            bytesReadAt += got;
        return got;
    }
    bool copyInKernel = true;
    // Counted on the persistence queue, read by the test.
    std::atomic<qint64> bytesReadAt = 0;

private:
    QByteArray m_path;
    int m_skip = 0;
    int m_errorNumber = 0;
    QByteArray m_openPath;
    std::thread::id m_openThread;
    std::atomic<int> m_openSkip = 0;
    std::atomic<int> m_openError = 0;
    std::function<void()> m_openAction;
    std::atomic<bool> m_openActionArmed = false;
};

// Whether a descriptor of this process is open on the file `file` describes.
bool openInThisProcess(const struct stat& file) {
    DIR* const fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat open {};
        const QByteArray path = "/proc/self/fd/" + QByteArray(entry->d_name);
        if (entry->d_name[0] != '.' && ::stat(path.constData(), &open) == 0 && open.st_dev == file.st_dev &&
            open.st_ino == file.st_ino)
            found = true;
    }
    ::closedir(fds);
    return found;
}

QStringList persistenceLines(const LogCapture& log) {
    QStringList lines = log.lines();
    lines.removeIf([](const QString& line) { return !line.startsWith(u"[MessagePersistence] "_s); });
    return lines;
}

// What the last save reported: its outcome and how many rows it copied and
// encoded, as "written 9999 1".
// The fields `keys` of the last save's benchmark line, joined by spaces.
QString lastSaveOf(const LogCapture& log, const QStringList& keys = {u"outcome"_s, u"rows_reused"_s, u"rows_encoded"_s}) {
    const QStringList lines = log.lines();
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(u"[PersistenceBench] save="_s))
            continue;
        QStringList fields;
        for (const QString& key : keys) {
            const qsizetype at = line->indexOf(u' ' + key + u'=');
            fields.append(at < 0 ? QString() : line->mid(at + key.size() + 2).section(u' ', 0, 0));
        }
        return fields.join(u' ');
    }
    return {};
}

// A store over the fixture's default library, whose index counts as loaded.
class IndexWriteTest : public ::testing::Test {
public:
    void SetUp() override {
        QDir().mkpath(library);
        open();
    }

    void open() {
        storage.reset();
        storage = std::make_unique<TranscriptStorage>(environmentWith(statFault, fixture.clock, fixture.benchmark));
        storage->setLoadedIndexFolder(library);
    }

    // The fixture's environment over other file operations, clock and benchmark.
    TranscriptStorageEnvironment environmentWith(FileOps& fileOps, Clock& clock, PersistenceBenchmark& benchmark) {
        const TranscriptStorageEnvironment base = fixture.environment();
        return TranscriptStorageEnvironment{
            .settings = base.settings,
            .fileOps = fileOps,
            .dialogs = base.dialogs,
            .bookmarks = base.bookmarks,
            .clock = clock,
            .benchmark = benchmark,
            .homePath = base.homePath,
            .documentsPath = base.documentsPath,
            .legacyContainerPath = base.legacyContainerPath,
            .temporaryPath = base.temporaryPath,
            .persistenceOptimizationsEnabled = base.persistenceOptimizationsEnabled,
            .hostedByTestRunner = base.hostedByTestRunner,
            .flushPendingSaves = base.flushPendingSaves,
        };
    }

    TranscriptStorageFixture fixture;
    PathStatFault statFault{fixture.fileOps};
    QString library = fixture.defaultLibrary();
    QString index = library + u"/messages.json"_s;
    std::unique_ptr<TranscriptStorage> storage;

    // An index with one good row and one bad one, loaded: the salvaged list.
    struct Salvaged {
        QByteArray bytes;
        Notes loaded;
    };
    Salvaged loadSalvagedIndex() {
        const Notes kept = makeNotes(1);
        Salvaged salvaged {"[" + messageRowJsonBytes(*kept[0]) + ",{\"id\":7}]", {}};
        put(index, salvaged.bytes);
        salvaged.loaded = storage->loadMessages();
        EXPECT_TRUE(storage->didQuarantineMessageRows());
        return salvaged;
    }
    // The name the salvaged index is copied to at the fixture's time.
    QString backupPath() const {
        return index + u".corrupt-"_s
               + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(qint64(fixture.clock.nowSeconds())).toLocalTime(),
                                       u"yyyyMMdd-HHmmss"_s);
    }
};

} // namespace

TEST_F(IndexWriteTest, writesAnEmptyListAsTwoBytes) {
    EXPECT_TRUE(storage->saveMessages({}, false));
    EXPECT_EQ(contentOf(index), "[]");
}

TEST_F(IndexWriteTest, writesTheRowsInListOrderAndTheyReadBack) {
    const Notes notes = makeNotes(3);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const QByteArray bytes = contentOf(index);
    EXPECT_EQ(bytes, indexBytesOf(notes));
    const QJsonArray rows = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(rows.size(), 3);
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(messageFromRow(rows[i].toObject(), fixture.clock)->id(), notes[i]->id());
    EXPECT_EQ(fixture.fileOps.count(Op::fsync), 2); // the file and its folder
    EXPECT_EQ(entriesOf(library), QStringList{u"messages.json"_s});
}

TEST_F(IndexWriteTest, refusesSavesAtTheBarrierBeforeAnythingIsBuilt) {
    struct Case {
        const char* name;
        std::function<void(IndexWriteTest&)> arrange;
        QString reason;
        QStringList lines;
    };
    const QString cannot = u"TranscriptStorage: Cannot save - base directory not available"_s;
    const Case cases[] = {
        {"reload required", [](IndexWriteTest& t) { t.storage->setRequiresIndexReloadAfterUnavailableLoad(true); },
         u"reload_required"_s,
         {u"TranscriptStorage: Refusing save — the library was unavailable at load; reload it first"_s, cannot}},
        {"no library folder",
         [](IndexWriteTest& t) { t.storage->setBaseDirectoryPath(t.fixture.root.path() + u"/missing"_s); },
         u"no_base_directory"_s,
         {cannot}},
        {"index undecodable",
         [](IndexWriteTest& t) {
             put(t.index, "{ not json");
             t.storage->loadMessages();
             ASSERT_TRUE(t.storage->didFailToLoadMessageIndex());
         },
         u"index_undecodable"_s,
         {u"TranscriptStorage: Refusing save — messages.json could not be read at load; nothing is written until it "
          u"loads"_s,
          cannot}},
        {"never loaded", [](IndexWriteTest& t) { t.storage->setLoadedIndexFolder(std::nullopt); },
         u"index_not_loaded"_s,
         {u"TranscriptStorage: Refusing save — the library folder's index has not been loaded"_s, cannot}},
        {"another folder loaded",
         [](IndexWriteTest& t) { t.storage->setLoadedIndexFolder(t.fixture.root.path() + u"/elsewhere"_s); },
         u"index_not_loaded"_s,
         {u"TranscriptStorage: Refusing save — the library folder's index has not been loaded"_s, cannot}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(index);
        open();
        storage->setBaseDirectoryPath(QString());
        c.arrange(*this);
        const QByteArray before = contentOf(index);
        const quint64 revision = storage->nextMessagePersistenceRevision();
        const Notes notes = makeNotes(2);
        LogCapture log;
        EXPECT_FALSE(storage->saveMessages(notes, false));
        EXPECT_FALSE(runTask(storage->saveMessagesWithoutBlockingMainActor(notes)));
        storage->enqueueMessagesSave(notes);
        storage->waitForPendingSaves();
        EXPECT_EQ(log.lines(), c.lines + c.lines + c.lines);
        EXPECT_EQ(storage->nextMessagePersistenceRevision(), revision);
        EXPECT_EQ(notes[0]->cachedPersistenceSnapshot(), nullptr);
        EXPECT_EQ(contentOf(index), before);
        const auto fields = storage->messageIndexDiagnostics().fields();
        EXPECT_EQ(fields.barrierRefusals, 3u);
        EXPECT_EQ(fields.lastBarrier, c.reason);
    }
}

TEST_F(IndexWriteTest, secondSaveOfTheSameListWritesNothing) {
    const Notes notes = makeNotes(4);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const int renames = fixture.fileOps.count(Op::rename);
    LogCapture log;
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(fixture.fileOps.count(Op::rename), renames);
    EXPECT_EQ(persistenceLines(log), QStringList{u"[MessagePersistence] event=unchanged-snapshot-skipped revision=2 requests=2 "
                                       u"writes=1 bytes=%1 stale=0"_s.arg(contentOf(index).size())});
}

TEST_F(IndexWriteTest, firstSaveOfALaunchAdoptsAnIdenticalFileOnDisk) {
    const Notes notes = makeNotes(3);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const auto before = storage->messageFileFingerprint(index);
    ASSERT_TRUE(before);
    open();
    const int renames = fixture.fileOps.count(Op::rename);
    LogCapture log;
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(fixture.fileOps.count(Op::rename), renames);
    EXPECT_EQ(storage->messageFileFingerprint(index), before);
    EXPECT_TRUE(persistenceLines(log).last().startsWith(u"[MessagePersistence] event=unchanged-snapshot-skipped revision=1 "_s));
    // Adopted: the next unchanged save needs no read of the file.
    const int opens = fixture.fileOps.count(Op::open);
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(fixture.fileOps.count(Op::open), opens);
}

// A large index costs the first save after a load a good part of a second
// to read back; one of another size than the file read cannot be the same.
TEST_F(IndexWriteTest, firstSaveAfterALoadWritesAnEditedListWithoutReadingTheFileBack) {
    ASSERT_TRUE(storage->saveMessages(makeNotes(3), false));
    open();
    const Notes loaded = storage->loadMessages();
    ASSERT_EQ(loaded.size(), 3);
    storage->waitForPendingSaves();
    loaded[1]->setTitle(u"Edited after the load"_s);
    const int opens = fixture.fileOps.count(Op::open);
    const int reads = fixture.fileOps.count(Op::read);
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    // The temporary file, the folder it is synced through and the new index,
    // kept open for the next save to copy its unchanged rows from; nothing read.
    EXPECT_EQ(fixture.fileOps.count(Op::open), opens + 3);
    EXPECT_EQ(fixture.fileOps.count(Op::read), reads);
    EXPECT_TRUE(contentOf(index).contains("\"title\":\"Edited after the load\""));

    // The same list again, from a new launch: the file is read and adopted.
    open();
    const Notes again = storage->loadMessages();
    const int renames = fixture.fileOps.count(Op::rename);
    EXPECT_TRUE(storage->saveMessages(again, false));
    EXPECT_EQ(fixture.fileOps.count(Op::rename), renames);
}

TEST_F(IndexWriteTest, writesAgainWhenAnotherProgramChangedTheFile) {
    const Notes notes = makeNotes(3);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const QByteArray expected = contentOf(index);
    put(index, "[]");
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(contentOf(index), expected);
}

TEST_F(IndexWriteTest, writesAgainWhenTheFingerprintCouldNotBeReadAfterAWrite) {
    const Notes notes = makeNotes(2);
    // The index is looked at before the durable write and for the fingerprint after it.
    statFault.failStat(index, 1, EIO);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const int renames = fixture.fileOps.count(Op::rename);
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(fixture.fileOps.count(Op::rename), renames + 1);
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(fixture.fileOps.count(Op::rename), renames + 1);
}

TEST_F(IndexWriteTest, fallsBackToAnAtomicWriteOnceAndStaysAtomicForTheFile) {
    struct Case {
        Op op;
        int skip;
        QString durableError;
    };
    const Case cases[] = {
        {Op::stat, 0, u"file#inspect_target<posix#EIO"_s},
        // The first open reads the file back for the first save of a launch.
        {Op::open, 1, u"file#create_temporary<posix#EIO"_s},
        {Op::write, 0, u"file#write<posix#EIO"_s},
        {Op::fsync, 0, u"file#sync_file<posix#EIO"_s},
        {Op::rename, 0, u"file#rename<posix#EIO"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durableError.toStdString());
        QFile::remove(index);
        open();
        const Notes notes = makeNotes(2);
        if (c.op == Op::stat)
            statFault.failStat(index, 0, EIO);
        else
            fixture.fileOps.failNext(c.op, EIO, c.skip);
        LogCapture log;
        ASSERT_TRUE(storage->saveMessages(notes, false));
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
        EXPECT_EQ(log.count(u"[MessagePersistence] event=durable-write-fallback result=atomic-succeeded durableError="_s +
                            c.durableError + u" next=atomic-only-this-launch"_s),
                  1);
        EXPECT_EQ(entriesOf(library), QStringList{u"messages.json"_s});

        notes[0]->setText(u"changed"_s);
        const int fsyncs = fixture.fileOps.count(Op::fsync);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        EXPECT_EQ(fixture.fileOps.count(Op::fsync), fsyncs);
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
        EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=durable-write-fallback"_s), 1);
        const auto fields = storage->messageIndexDiagnostics().fields();
        EXPECT_EQ(fields.nonDurableFallbackWrites, 2u);
        EXPECT_EQ(fields.lastDurableWriteErrorSummary, c.durableError);
    }
}

TEST_F(IndexWriteTest, keepsTheOldIndexWhenBothWritesFail) {
    struct Case {
        Op op;
        int errorNumber;
        QString durableError;
        QString atomicError;
        // What the store says of the failure: the disk is full.
        bool outOfSpace = false;
    };
    const Case cases[] = {
        {Op::open, EACCES, u"file#create_temporary<posix#EACCES"_s, u"file#create_temporary<posix#EACCES"_s},
        {Op::write, ENOSPC, u"file#write<posix#ENOSPC"_s, u"file#write<posix#ENOSPC"_s, true},
        {Op::write, EDQUOT, u"file#write<posix#EDQUOT"_s, u"file#write<posix#EDQUOT"_s, true},
        {Op::rename, EXDEV, u"file#rename<posix#EXDEV"_s, u"file#rename<posix#EXDEV"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atomicError.toStdString());
        QFile::remove(index);
        open();
        const Notes notes = makeNotes(2);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        const QByteArray old = contentOf(index);
        notes[1]->setText(u"changed"_s);
        fixture.fileOps.failNext(c.op, c.errorNumber);
        fixture.fileOps.failNext(c.op, c.errorNumber);
        LogCapture log;
        EXPECT_FALSE(storage->saveMessages(notes, false));
        EXPECT_EQ(contentOf(index), old);
        EXPECT_EQ(entriesOf(library), QStringList{u"messages.json"_s});
        EXPECT_TRUE(log.contains(u"[MessagePersistence] event=durable-write-fallback result=atomic-failed durableError="_s +
                                 c.durableError + u" atomicError="_s + c.atomicError));
        EXPECT_TRUE(persistenceLines(log).last().startsWith(u"[MessagePersistence] event=write-failed revision=2 "_s));
        const auto fields = storage->messageIndexDiagnostics().fields();
        EXPECT_EQ(fields.failedIndexWrites, 1u);
        EXPECT_EQ(fields.lastAtomicWriteErrorSummary, c.atomicError);
        EXPECT_EQ(storage->lastSaveFailedForLackOfSpace(), c.outOfSpace);
        // The next save writes the whole index.
        EXPECT_TRUE(storage->saveMessages(notes, false));
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    }
}

TEST_F(IndexWriteTest, aFailedRemovalOfTheTemporaryFileLeavesOnlyAStrayTemporary) {
    const Notes notes = makeNotes(2);
    fixture.fileOps.failNext(Op::write, ENOSPC);
    fixture.fileOps.failNext(Op::unlink, EIO);
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    const QStringList entries = entriesOf(library);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(u".messages.json."_s) && entries[0].endsWith(u".tmp"_s)) << entries[0].toStdString();
}

TEST_F(IndexWriteTest, reportsAFolderThatCannotBeCreated) {
    QDir(library).removeRecursively();
    fixture.fileOps.failNext(Op::mkdir, EACCES);
    LogCapture log;
    EXPECT_FALSE(storage->saveMessages(makeNotes(1), false));
    EXPECT_FALSE(QFileInfo::exists(library));
    EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=durable-write-fallback result=atomic-failed "_s), 1);
}

TEST_F(IndexWriteTest, aCrashDuringTheWriteLeavesTheOldOrTheNewIndexWhole) {
    struct Case {
        Op op;
        bool expectNew;
    };
    for (const Case c : {Case{Op::write, false}, Case{Op::fsync, false}, Case{Op::rename, true}}) {
        SCOPED_TRACE(static_cast<int>(c.op));
        QDir(library).removeRecursively();
        QDir().mkpath(library);
        open();
        const Notes notes = makeNotes(3);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        const QByteArray old = contentOf(index);
        notes[2]->setText(u"the new text"_s);
        const QByteArray fresh = indexBytesOf(notes);
        fixture.fileOps.crashAfter(c.op);
        EXPECT_THROW(storage->saveMessages(notes, false), SimulatedCrash);
        storage.reset();
        const QByteArray onDisk = contentOf(index);
        EXPECT_EQ(onDisk, c.expectNew ? fresh : old);
        EXPECT_TRUE(QJsonDocument::fromJson(onDisk).isArray());
    }
}

TEST_F(IndexWriteTest, withOptimisationsOffWritesAtomicallyOnly) {
    fixture.persistenceOptimizationsEnabled = false;
    open();
    const Notes notes = makeNotes(2);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    EXPECT_EQ(fixture.fileOps.count(Op::fsync), 0);

    notes[0]->setText(u"changed"_s);
    fixture.fileOps.failNext(Op::rename, EIO);
    LogCapture log;
    EXPECT_FALSE(storage->saveMessages(notes, false));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: Failed to write messages (file#rename<posix#EIO)"_s));
    EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=durable-write-fallback"_s), 0);
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().failedIndexWrites, 1u);
}

TEST_F(IndexWriteTest, copiesASalvagedIndexAsideOnceBeforeTheFirstOverwrite) {
    const auto [salvaged, loaded] = loadSalvagedIndex();
    ASSERT_EQ(loaded.size(), 1);
    LogCapture log;
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(contentOf(backupPath()), salvaged);
    EXPECT_TRUE(log.contains(u"TranscriptStorage: Preserved undecodable messages.json as "_s
                             + QFileInfo(backupPath()).fileName()));
    EXPECT_TRUE(storage->corruptMessageIndexPreserved());
    EXPECT_EQ(contentOf(index), indexBytesOf(loaded));

    const int moves = fixture.fileOps.count(Op::renameNoReplace);
    loaded[0]->setText(u"changed"_s);
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(fixture.fileOps.count(Op::renameNoReplace), moves);
}

// The salvaged index is copied, not moved: a process that dies after the
// copy and before the new index is in place leaves the old index where the
// next start looks for it.
TEST_F(IndexWriteTest, aCrashBetweenTheCopyAsideAndTheNewIndexLeavesTheOldIndexInPlace) {
    const auto [salvaged, loaded] = loadSalvagedIndex();
    // The first rename is the copy's; the process dies right after it.
    fixture.fileOps.crashAfter(Op::renameNoReplace);
    EXPECT_THROW(storage->saveMessages(loaded, false), SimulatedCrash);
    storage.reset();
    EXPECT_EQ(contentOf(index), salvaged);
}

TEST_F(IndexWriteTest, refusesToOverwriteASalvagedIndexUntilItsBackupSucceeds) {
    const auto [salvaged, loaded] = loadSalvagedIndex();
    const QString backup = backupPath();
    // A copy of that name exists already: it is never overwritten.
    put(backup, "earlier copy");
    LogCapture log;
    EXPECT_FALSE(storage->saveMessages(loaded, false));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: Refusing to overwrite undecodable messages.json — backup failed "
                             u"(file#rename<posix#EEXIST)"_s));
    EXPECT_EQ(contentOf(index), salvaged);
    EXPECT_EQ(contentOf(backup), "earlier copy");
    const auto fields = storage->messageIndexDiagnostics().fields();
    EXPECT_EQ(fields.refusedCorruptIndexWrites, 1u);
    EXPECT_EQ(fields.lastPreserveErrorSummary, u"file#rename<posix#EEXIST"_s);

    // A second later the name is free and the save goes through.
    fixture.clock.advance(1.0);
    EXPECT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(contentOf(index), indexBytesOf(loaded));
}

// Once the copy is in place, a failed folder sync does not stop the new index:
// its own durable write syncs the folder again.
TEST_F(IndexWriteTest, aCopyAsideWhoseFolderSyncFailsStillCountsAndTheSaveGoesOn) {
    const auto [salvaged, loaded] = loadSalvagedIndex();
    // The copy's own fsync passes, its folder's fails.
    fixture.fileOps.failNext(Op::fsync, EIO, 1);
    LogCapture log;
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(contentOf(backupPath()), salvaged);
    EXPECT_EQ(contentOf(index), indexBytesOf(loaded));
    EXPECT_TRUE(storage->corruptMessageIndexPreserved());
    EXPECT_TRUE(log.contains(u"TranscriptStorage: Preserved undecodable messages.json as "_s
                             + QFileInfo(backupPath()).fileName() + u" (folder sync failed: file#sync_folder<posix#EIO)"_s))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(IndexWriteTest, salvagedIndexDeletedBeforeTheSaveNeedsNoBackup) {
    const Notes loaded = loadSalvagedIndex().loaded;
    QFile::remove(index);
    EXPECT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(fixture.fileOps.count(Op::renameNoReplace), 0);
    EXPECT_TRUE(storage->corruptMessageIndexPreserved());
}

TEST_F(IndexWriteTest, nonBlockingAndEnqueuedSavesWriteTheIndex) {
    Notes notes = makeNotes(2);
    EXPECT_TRUE(runTask(storage->saveMessagesWithoutBlockingMainActor(notes)));
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    notes.append(makeNote(9));
    storage->enqueueMessagesSave(notes);
    storage->waitForPendingSaves();
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));

    notes[0]->setText(u"changed"_s);
    fixture.fileOps.failNext(Op::rename, EIO);
    fixture.fileOps.failNext(Op::rename, EIO);
    LogCapture log;
    storage->enqueueMessagesSave(notes);
    storage->waitForPendingSaves();
    EXPECT_TRUE(log.contains(u"TranscriptStorage: enqueued messages.json save failed (later saves retry the full index)"_s));
    EXPECT_EQ(fixture.benchmark.saveCount(), 3);
}

// A queued save takes the notes' rows only when its wait is over, so one
// that the next save carries costs the GUI thread nothing; written on its
// own, it holds the notes as they are then.
TEST_F(IndexWriteTest, anEnqueuedSaveHoldsTheNotesAsTheyAreWhenItsWaitEnds) {
    Notes notes = makeNotes(2);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    storage->enqueueMessagesSave(notes);
    notes[1]->setText(u"changed while the save waited"_s);
    storage->waitForPendingSaves();
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
}

// Each save after the first takes the notes unchanged since the last
// request from that request's rows and reads only the others: whatever
// comes, goes, moves or changes, and a note changed while a save that
// still holds its old row waits, the file holds the list as it stands.
TEST_F(IndexWriteTest, savesOverTheLastRequestsRowsHoldTheListAsItStands) {
    Notes notes = makeNotes(6);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    int next = 100;
    const struct {
        const char* what;
        std::function<void(Notes&)> change;
    } steps[] = {
        {"nothing", [](Notes&) {}},
        {"one changed", [](Notes& n) { n[2]->setText(u"changed"_s); }},
        {"one first", [&next](Notes& n) { n.prepend(makeNote(++next)); }},
        {"one last", [&next](Notes& n) { n.append(makeNote(++next)); }},
        {"one in the middle gone", [](Notes& n) { n.removeAt(3); }},
        {"the first and the last changed",
         [](Notes& n) {
             n.first()->setTitle(u"first"_s);
             n.last()->setTitle(u"last"_s);
         }},
        {"two swapped", [](Notes& n) { std::swap(n[1], n[4]); }},
        {"one replaced by a new note", [&next](Notes& n) { n[2] = makeNote(++next); }},
        {"all gone but one", [](Notes& n) { n = {n[1]}; }},
        {"many new around it",
         [&next](Notes& n) {
             for (int i = 0; i < 4; ++i) {
                 n.prepend(makeNote(++next));
                 n.append(makeNote(++next));
             }
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(notes);
        ASSERT_TRUE(runTask(storage->saveMessagesWithoutBlockingMainActor(notes)));
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
        notes.first()->setTitle(QString::fromUtf8(step.what));
        ASSERT_TRUE(storage->saveMessages(notes, false));
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    }

    // Two saves built before either is written: the second over the rows
    // of the one before the first, with a note changed in between. The
    // queue is held until both are built, or a fast first write would
    // answer before the second was.
    fixture.fileOps.holdOtherThreads();
    notes[3]->setText(u"before the first"_s);
    RunningTask<bool> first(storage->saveMessagesWithoutBlockingMainActor(notes));
    const QByteArray firstBytes = indexBytesOf(notes);
    notes[3]->setText(u"after the first"_s);
    notes[5]->setText(u"also after"_s);
    RunningTask<bool> second(storage->saveMessagesWithoutBlockingMainActor(notes));
    EXPECT_FALSE(first.done());
    fixture.fileOps.releaseOtherThreads();
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_NE(firstBytes, indexBytesOf(notes));
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    open();
    EXPECT_EQ(indexBytesOf(storage->loadMessages()), indexBytesOf(notes));
}

// A store gone after its background save was written but before the answer
// reached the GUI thread: the answer still comes, and reads nothing the
// store was given (its clock and benchmark may be gone with it).
TEST_F(IndexWriteTest, aBackgroundSaveAnsweredAfterItsStoreWentReadsNothingItWasGiven) {
    struct WatchedClock final : Clock {
        double nowSeconds() const override { return read(); }
        double monotonicSeconds() const override { return read(); }
        double read() const {
            readsAfterTheStoreWent += storeGone ? 1 : 0;
            return 1000.0;
        }
        bool storeGone = false;
        mutable int readsAfterTheStoreWent = 0;
    };
    WatchedClock clock;
    PersistenceBenchmark benchmark{clock, true};
    auto own = std::make_unique<TranscriptStorage>(environmentWith(fixture.fileOps, clock, benchmark));
    own->setLoadedIndexFolder(library);
    const Notes notes = makeNotes(2);

    RunningTask<bool> saving(own->saveMessagesWithoutBlockingMainActor(notes));
    own->waitForPendingSaves();
    ASSERT_FALSE(saving.done()) << "the answer waits for the GUI thread's event loop";
    own.reset();
    clock.storeGone = true;
    ASSERT_TRUE(spinUntil([&] { return saving.done(); }));
    EXPECT_TRUE(saving.result());
    EXPECT_EQ(clock.readsAfterTheStoreWent, 0);
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
}

TEST_F(IndexWriteTest, revisionsCountUpFromOneAndEachRequestTakesOne) {
    EXPECT_EQ(storage->nextMessagePersistenceRevision(), 0u);
    const Notes notes = makeNotes(1);
    storage->saveMessages(notes, false);
    storage->enqueueMessagesSave(notes);
    runTask(storage->saveMessagesWithoutBlockingMainActor(notes));
    storage->waitForPendingSaves();
    EXPECT_EQ(storage->nextMessagePersistenceRevision(), 3u);
}

TEST_F(IndexWriteTest, warmUpFillsTheCachesSoTheFirstSaveEncodesNothing) {
    const Notes notes = makeNotes(3);
    put(index, indexBytesOf(notes));
    LogCapture log;
    storage->warmUpMessageEncoder(notes, 0);
    storage->waitForPendingSaves();
    EXPECT_EQ(log.countStartingWith(u"[PersistenceBench] encoder-warmup rows=3 snapshot_ms="_s), 1);
    // Each note now holds its row instead of its snapshot.
    for (const auto& note : notes) {
        EXPECT_EQ(note->cachedPersistenceSnapshot(), nullptr);
        EXPECT_EQ(heldRowOf(*note, index), encodedRowOf(*note));
    }
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(lastSaveOf(log), u"unchanged-disk 3 0"_s);
    EXPECT_TRUE(persistenceLines(log).last().startsWith(u"[MessagePersistence] event=unchanged-snapshot-skipped revision=1 "_s));
}

// A load whose every row lies in its file gives the first save the rows of
// the notes unchanged since as its base, as a later save has the request
// before: the first save reads only the changed notes' slots (a slot
// emptied meanwhile without a change is not filled again), and the file
// holds the list as it stands.
TEST_F(IndexWriteTest, theFirstSaveAfterALoadTakesTheUnchangedNotesFromTheLoad) {
    put(index, indexBytesOf(makeNotes(8)));
    open();
    const Notes loaded = runTask(storage->loadMessagesInBackground());
    ASSERT_EQ(loaded.size(), 8);
    storage->waitForPendingSaves();
    loaded[5]->persistenceSlot()->clear();
    loaded[2]->setTitle(u"After the load"_s);
    LogCapture log;
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    // Without the load's base the two emptied slots were filled anew.
    EXPECT_EQ(lastSaveOf(log, {u"outcome"_s, u"snapshot_cached"_s}), u"written 7"_s);
    EXPECT_EQ(loaded[5]->cachedPersistenceSnapshot(), nullptr);
    EXPECT_EQ(contentOf(index), indexBytesOf(loaded));
    // A note added in front leaves the rest to the base all the same.
    Notes more = loaded;
    more.prepend(makeNotes(1).front());
    ASSERT_TRUE(storage->saveMessages(more, false));
    EXPECT_EQ(contentOf(index), indexBytesOf(more));
}

// The rows of a load's base lie in its file and carry no texts. When the
// queue finds the index replaced right after the load (another program's
// save), the warm-up gives each note its row with its bytes; a save over the
// load's base that then fails leaves those rows in the slots, and the base
// it hands on must still be the notes as they are: the next save writes them
// so, and the cache's check finds nothing wrong.
TEST_F(IndexWriteTest, aBaseOverRowsTheWarmUpEncodedKeepsTheNotesTexts) {
    put(index, indexBytesOf(makeNotes(40)));
    open();
    // The loader's open passes; just before the queue's, the index is replaced.
    statFault.runBeforeOpenOffThisThread(index, 1, [this] {
        const QString other = library + u"/elsewhere.json"_s;
        put(other, indexBytesOf(makeNotes(3)));
        ::rename(QFile::encodeName(other).constData(), QFile::encodeName(index).constData());
    });
    Notes loaded = runTask(storage->loadMessagesInBackground());
    ASSERT_EQ(loaded.size(), 40);
    storage->waitForPendingSaves();
    storage->warmUpMessageEncoder(loaded, storage->nextMessagePersistenceRevision());
    storage->waitForPendingSaves();
    ASSERT_TRUE(loaded[0]->persistenceSlot()->row().hasBytes());
    // Two notes moved take their rows from their slots; the rest come from the base.
    loaded.swapItemsAt(10, 11);
    loaded[3]->setTitle(u"Not saved"_s);
    // The durable write and the atomic one after it.
    fixture.fileOps.failNext(Op::write, ENOSPC);
    fixture.fileOps.failNext(Op::write, ENOSPC);
    EXPECT_FALSE(storage->saveMessages(loaded, false));
    loaded[7]->setTitle(u"Saved"_s);
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(contentOf(index), indexBytesOf(loaded));
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().snapshotCacheMismatches, 0u);
}

// A background load leaves every note with its row: the warm-up encodes
// only a note changed since, and the first save copies the rest.
TEST_F(IndexWriteTest, warmUpAfterABackgroundLoadEncodesOnlyTheNotesChangedSince) {
    for (const bool changeOne : {false, true}) {
        SCOPED_TRACE(changeOne);
        put(index, indexBytesOf(makeNotes(4)));
        open();
        const Notes loaded = runTask(storage->loadMessagesInBackground());
        ASSERT_EQ(loaded.size(), 4);
        for (const auto& note : loaded) {
            EXPECT_EQ(note->cachedPersistenceSnapshot(), nullptr);
            // The row lies in the file read, and the note keeps no bytes of it.
            EXPECT_FALSE(note->persistenceSlot()->row().hasBytes());
            EXPECT_EQ(heldRowOf(*note, index), encodedRowOf(*note));
        }
        if (changeOne)
            loaded[2]->setTitle(u"changed by a repair"_s);
        LogCapture log;
        storage->warmUpMessageEncoder(loaded, storage->nextMessagePersistenceRevision());
        storage->waitForPendingSaves();
        EXPECT_EQ(log.countStartingWith(changeOne ? u"[PersistenceBench] encoder-warmup rows=1 "_s
                                                  : u"[PersistenceBench] encoder-warmup rows=0 "_s),
                  1);
        ASSERT_TRUE(storage->saveMessages(loaded, false));
        // The loaded rows lie in the file read: nothing is read back to compare.
        EXPECT_EQ(lastSaveOf(log), changeOne ? u"written 4 0"_s : u"unchanged 4 0"_s);
        EXPECT_EQ(contentOf(index), indexBytesOf(loaded));
    }
}

TEST_F(IndexWriteTest, warmUpChangesNoNoteAndStepsAsideForAnEarlierSave) {
    Notes notes = makeNotes(2);
    auto legacy = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-02 03:04"_s, 5.0, MessageSourceType::recorded,
                                            std::nullopt);
    legacy->setText(u"No speech detected"_s);
    notes.append(legacy);
    LogCapture log;
    storage->warmUpMessageEncoder(notes, 0);
    storage->waitForPendingSaves();
    EXPECT_EQ(log.countStartingWith(u"[PersistenceBench] encoder-warmup rows=2 "_s), 1);
    EXPECT_FALSE(legacy->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(legacy->cachedPersistenceSnapshot(), nullptr);

    // A save came first: the revision moved and the warm-up does nothing.
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_TRUE(legacy->transcriptionStatusIsAuthoritative());
    log.clear();
    storage->warmUpMessageEncoder(makeNotes(2), 0);
    storage->waitForPendingSaves();
    EXPECT_EQ(log.countStartingWith(u"[PersistenceBench] encoder-warmup"_s), 0);
}

TEST_F(IndexWriteTest, warmUpDoesNothingWithTheSnapshotCacheOffBySetting) {
    fixture.settings.setValue(u"persistenceSnapshotCacheDisabled"_s, true);
    open();
    const Notes notes = makeNotes(2);
    LogCapture log;
    storage->warmUpMessageEncoder(notes, 0);
    storage->waitForPendingSaves();
    EXPECT_EQ(log.countStartingWith(u"[PersistenceBench] encoder-warmup"_s), 0);
    EXPECT_EQ(notes[0]->cachedPersistenceSnapshot(), nullptr);
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().snapshotCacheState, u"off_by_user"_s);
}

// The rows the notes hold, at the size of a large library: an unchanged
// list is copied row for row, an edit to any stored field is encoded again,
// and every save writes what an encoding from nothing writes.
TEST_F(IndexWriteTest, savesOfAListOf10000NotesEncodeOnlyTheNotesEditedSince) {
    const Notes notes = makeNotes(10'000);
    LogCapture log;
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(lastSaveOf(log), u"written 0 10000"_s);
    for (const qsizetype n : {0, 4321, 9999}) {
        EXPECT_EQ(notes[n]->cachedPersistenceSnapshot(), nullptr);
        EXPECT_EQ(heldRowOf(*notes[n], index), encodedRowOf(*notes[n]));
    }

    ASSERT_TRUE(storage->saveMessages(notes, true));
    EXPECT_EQ(lastSaveOf(log), u"unchanged 10000 0"_s);

    const std::vector<std::pair<const char*, std::function<void(Message&)>>> edits{
        {"text", [](Message& m) { m.setText(u"one change"_s); }},
        {"title", [](Message& m) { m.setTitle(u"a new title"_s); }},
        {"deletedAt", [](Message& m) { m.setDeletedAt(1'700'000'100.0); }},
        {"editedText", [](Message& m) { m.setEditedText(u"edited"_s); }},
        {"speakerNames", [](Message& m) { m.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}); }},
        {"originalVideoURLString", [](Message& m) { m.setOriginalVideoURLString(u"file:///v.mov"_s); }},
        {"meetingContentRevision", [](Message& m) { m.setMeetingContentRevision(3); }},
        {"transcriptionStatus", [](Message& m) { m.setTranscriptionStatus(MessageTranscriptionStatus::failed); }},
    };
    for (std::size_t n = 0; n < edits.size(); ++n) {
        SCOPED_TRACE(edits[n].first);
        Message& edited = *notes[static_cast<qsizetype>(1000 * n + 7)];
        edits[n].second(edited);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        EXPECT_EQ(lastSaveOf(log), u"written 9999 1"_s);
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
        EXPECT_EQ(heldRowOf(edited, index), encodedRowOf(edited));
    }
    EXPECT_FALSE(storage->messageIndexDiagnostics().fields().snapshotCacheMismatches > 0);
}

// A save encodes the rows that changed and copies the others from the index
// it wrote before: the file is the list's encoding, row for row, and what it
// copied is everything but the changed rows.
TEST_F(IndexWriteTest, aSaveCopiesTheUnchangedRowsFromTheIndexWrittenBefore) {
    Notes notes = makeNotes(300);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    struct Case {
        const char* what;
        std::function<void(Notes&)> change;
        // The rows encoded, the rest copied.
        qint64 encoded;
    };
    const std::vector<Case> cases{
        {"one title", [](Notes& n) { n[150]->setTitle(u"Edited title"_s); }, 1},
        {"one text", [](Notes& n) { n[7]->setText(u"A new text with a \"quote\" and a / slash"_s); }, 1},
        {"first and last", [](Notes& n) {
             n.front()->setTitle(u"First"_s);
             n.back()->setTitle(u"Last"_s);
         }, 2},
        {"one deleted", [](Notes& n) { n.removeAt(42); }, 0},
        {"one added", [](Notes& n) { n.insert(10, makeNotes(1).front()); }, 1},
        {"two swapped", [](Notes& n) { n.swapItemsAt(3, 200); }, 0},
    };
    // Copied inside the kernel, and where it cannot, through the save's buffer.
    for (const bool inKernel : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inKernel ? ", copied in the kernel" : ", copied through the buffer"));
            statFault.copyInKernel = inKernel;
            c.change(notes);
            const QList<QUuid> ids = [&notes] {
                QList<QUuid> list;
                for (const auto& note : notes)
                    list.append(note->id());
                return list;
            }();
            // The bytes of the rows to encode; a note's row goes with any change.
            qint64 changedBytes = 0;
            for (const auto& note : notes)
                if (note->persistenceSlot()->row().isEmpty())
                    changedBytes += encodedRowOf(*note).size();
            LogCapture log;
            statFault.bytesReadAt = 0;
            ASSERT_TRUE(storage->saveMessages(notes, false));
            const QByteArray bytes = contentOf(index);
            EXPECT_EQ(bytes, indexBytesOf(notes));
            QList<QUuid> read;
            for (const QJsonValue& row : QJsonDocument::fromJson(bytes).array())
                read.append(messageFromRow(row.toObject(), fixture.clock)->id());
            EXPECT_EQ(read, ids);
            EXPECT_TRUE(lastSaveOf(log).startsWith(u"written "_s)) << lastSaveOf(log).toStdString();
            EXPECT_TRUE(lastSaveOf(log).endsWith(u' ' + QString::number(c.encoded))) << lastSaveOf(log).toStdString();
            // Everything but the brackets, the changed rows and the commas
            // around them came from the file.
            EXPECT_GE(statFault.bytesReadAt.load(), bytes.size() - 2 - (notes.size() - 1) - changedBytes);
            EXPECT_LE(statFault.bytesReadAt.load(), bytes.size() - 2 - changedBytes);
            for (const auto& note : notes)
                EXPECT_EQ(heldRowOf(*note, index), encodedRowOf(*note));
        }
    }
    // Nothing changed: nothing written, nothing read.
    const int renames = fixture.fileOps.count(Op::rename);
    statFault.bytesReadAt = 0;
    EXPECT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(fixture.fileOps.count(Op::rename), renames);
    EXPECT_EQ(statFault.bytesReadAt.load(), 0);
}

// Each save that encodes a row keeps it in a buffer of its own beside the
// older ones (a large load leaves one for each slice of its work): a dozen
// such saves in a row still copy the rows that did not change.
TEST_F(IndexWriteTest, aDozenSavesInARowEachCopyTheUnchangedRows) {
    const Notes notes = makeNotes(60);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        notes[5 * n]->setTitle(u"Edit %1"_s.arg(n));
        statFault.bytesReadAt = 0;
        ASSERT_TRUE(storage->saveMessages(notes, false));
        const QByteArray bytes = contentOf(index);
        EXPECT_EQ(bytes, indexBytesOf(notes));
        EXPECT_GE(statFault.bytesReadAt.load(), bytes.size() - 2 - 59 - encodedRowOf(*notes[5 * n]).size());
    }
}

// A queued save waits for the operation's next save, which holds the list as
// it is then: the two are one write, and nothing is written after it. Alone,
// it is written after its wait without anybody asking.
TEST_F(IndexWriteTest, aQueuedSaveIsCarriedByTheNextSaveOrWrittenAfterItsWait) {
    const Notes notes = makeNotes(20);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const int renames = fixture.fileOps.count(Op::rename);
    notes[3]->setTitle(u"Queued"_s);
    storage->enqueueMessagesSave(notes);
    notes[7]->setTitle(u"Blocking"_s);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    storage->waitForPendingSaves();
    EXPECT_EQ(fixture.fileOps.count(Op::rename), renames + 1);
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    EXPECT_TRUE(storage->indexHoldsMessages(notes));

    notes[11]->setTitle(u"Queued alone"_s);
    storage->enqueueMessagesSave(notes);
    EXPECT_TRUE(spinUntil([&] { return fixture.fileOps.count(Op::rename) == renames + 2; }));
    storage->waitForPendingSaves();
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
}

// A request built while the save before it is still on the queue names the
// rows of the index before that one: they are copied from it all the same,
// whichever of the two saves the queue reaches first.
TEST_F(IndexWriteTest, aSaveBuiltWhileTheOneBeforeIsWrittenStillCopiesItsRows) {
    const Notes notes = makeNotes(100);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    statFault.bytesReadAt = 0;
    notes[5]->setTitle(u"In the background"_s);
    // Its request goes to the queue at once; the blocking save is built while it waits there.
    QCoro::Task<bool> inBackground = storage->saveMessagesWithoutBlockingMainActor(notes);
    notes[60]->setTitle(u"Blocking"_s);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_TRUE(runTask(std::move(inBackground)));
    const QByteArray bytes = contentOf(index);
    EXPECT_EQ(bytes, indexBytesOf(notes));
    // Each save copied all but its changed rows.
    EXPECT_GE(statFault.bytesReadAt.load(), 2 * (bytes.size() - 2 - 99 - 2 * encodedRowOf(*notes[5]).size()));
}

// A load keeps where each row it read lies in the file when the row is byte
// for byte the one the store writes: the first save after it copies those
// rows. A row in another form is encoded again, so the index is written in
// the store's one form whatever wrote it before.
TEST_F(IndexWriteTest, theFirstSaveAfterALoadCopiesTheRowsTheLoadRead) {
    struct Case {
        const char* what;
        QByteArray (*form)(QByteArray);
        bool copied;
    };
    const Case cases[] = {
        {"as the store writes it", [](QByteArray bytes) { return bytes; }, true},
        {"spaces between the rows", [](QByteArray bytes) { return bytes.replace("},{", "} ,\n {"); }, true},
        {"a space in every row", [](QByteArray bytes) { return bytes.replace("\"isDeleted\":", "\"isDeleted\": "); },
         false},
        {"slashes of the texts not escaped", [](QByteArray bytes) { return bytes.replace("a\\/b", "a/b"); }, false},
    };
    const Notes written = makeNotes(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(index, c.form(indexBytesOf(written)));
        open();
        const Notes loaded = runTask(storage->loadMessagesInBackground());
        ASSERT_EQ(loaded.size(), 40);
        storage->waitForPendingSaves();
        loaded[7]->setTitle(u"After the load"_s);
        statFault.bytesReadAt = 0;
        ASSERT_TRUE(storage->saveMessages(loaded, false));
        const QByteArray bytes = contentOf(index);
        EXPECT_EQ(bytes, indexBytesOf(loaded));
        if (c.copied)
            EXPECT_GE(statFault.bytesReadAt.load(), bytes.size() - 2 - 39 - encodedRowOf(*loaded[7]).size());
        else
            EXPECT_EQ(statFault.bytesReadAt.load(), 0);
    }
}

// Rows are copied only from the file as the store wrote it: one changed
// since, even with its size kept, is not read. The notes' rows lay only in
// it, so the save is built again from the notes themselves, which answers
// as one save, and the whole list is encoded.
TEST_F(IndexWriteTest, aSaveCopiesNothingFromAnIndexChangedSinceItWasWritten) {
    for (const bool inBackground : {false, true}) {
        SCOPED_TRACE(inBackground ? "saved in the background" : "saved blocking");
        const Notes notes = makeNotes(20);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        ASSERT_FALSE(notes[0]->persistenceSlot()->row().hasBytes());
        QByteArray other = contentOf(index);
        other.replace("Note", "Nope");
        put(index, other);
        notes[3]->setTitle(u"Changed"_s);
        statFault.bytesReadAt = 0;
        LogCapture log;
        ASSERT_TRUE(inBackground ? runTask(storage->saveMessagesWithoutBlockingMainActor(notes))
                                 : storage->saveMessages(notes, false));
        EXPECT_EQ(statFault.bytesReadAt.load(), 0);
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
        EXPECT_EQ(lastSaveOf(log), u"written 0 20"_s);
        EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=rows-file-changed "_s), 1);
        EXPECT_EQ(storage->messageIndexDiagnostics().fields().snapshotCacheMismatches, 0u);
        EXPECT_TRUE(storage->indexHoldsMessages(notes));
        // The rows now lie in the file just written, and the next save copies them.
        notes[9]->setTitle(u"Changed again"_s);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        EXPECT_EQ(lastSaveOf(log), u"written 19 1"_s);
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    }
}

// A queued save built while its rows lay in the index as the store wrote
// it, and reaching the queue after another program changed that file in
// place, is built again from the notes as they are then: nobody reads its
// answer, and its changes would otherwise wait for a save that may not come
// before the program ends. Waiting for pending saves (a reload, a folder
// switch) waits for it built again too.
TEST_F(IndexWriteTest, aQueuedSaveOverAnIndexChangedSinceIsBuiltAgain) {
    const Notes notes = makeNotes(20);
    for (const bool waitedFor : {false, true}) {
        SCOPED_TRACE(waitedFor ? "waited for" : "left to itself");
        notes[0]->setTitle(waitedFor ? u"Second round"_s : u"First round"_s);
        ASSERT_TRUE(storage->saveMessages(notes, false));
        ASSERT_FALSE(notes[1]->persistenceSlot()->row().hasBytes());
        fixture.fileOps.holdOtherThreads();
        notes[3]->setTitle(waitedFor ? u"Queued and waited for"_s : u"Queued"_s);
        LogCapture log;
        storage->enqueueMessagesSave(notes);
        // Its wait over, it is built and reaches the queue.
        ASSERT_TRUE(spinUntil([&] { return fixture.fileOps.isOtherThreadHeld(); }));
        writeIntoInPlace(index);
        fixture.fileOps.releaseOtherThreads();
        // The queue names the write once it is over: the file alone can
        // be whole before that line comes.
        if (waitedFor)
            storage->waitForPendingSaves();
        else
            EXPECT_TRUE(spinUntil([&] { return log.countStartingWith(u"[MessagePersistence] event=write "_s) >= 1; }));
        EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=rows-file-changed "_s), 1);
        EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=write "_s), 1);
        EXPECT_EQ(contentOf(index), indexBytesOf(notes));
    }
}

// The load holds the file it read for the rows that lie in it. Should the
// persistence queue fail to open that file after it, saves still copy the
// rows from the load's hold; once one has replaced the file, nothing keeps
// the old one open (nor its space on the disk taken).
TEST_F(IndexWriteTest, anIndexTheQueueCouldNotOpenAfterItsLoadIsLetGoOnceASaveReplacedIt) {
    ASSERT_TRUE(storage->saveMessages(makeNotes(20), false));
    open();
    struct stat read {};
    ASSERT_EQ(::stat(QFile::encodeName(index).constData(), &read), 0);
    // The loader's open passes, the queue's after it fails.
    statFault.failOpenOffThisThread(index, 1, EMFILE);
    const Notes loaded = runTask(storage->loadMessagesInBackground());
    ASSERT_EQ(loaded.size(), 20);
    ASSERT_FALSE(loaded[0]->persistenceSlot()->row().hasBytes());
    storage->waitForPendingSaves();
    loaded[4]->setTitle(u"Changed"_s);
    LogCapture log;
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(lastSaveOf(log), u"written 19 1"_s);
    EXPECT_EQ(contentOf(index), indexBytesOf(loaded));
    EXPECT_FALSE(openInThisProcess(read));
    loaded[5]->setTitle(u"Changed again"_s);
    ASSERT_TRUE(storage->saveMessages(loaded, false));
    EXPECT_EQ(lastSaveOf(log), u"written 19 1"_s);
    EXPECT_EQ(contentOf(index), indexBytesOf(loaded));
}

// Two background saves built while their rows lay in the index as the store
// wrote it, both reaching the queue after another program changed it in
// place, and both answered there before either answer reaches the GUI
// thread: each is built again from the notes, and each answers true.
TEST_F(IndexWriteTest, backgroundSavesInFlightOverAnIndexChangedSinceAreEachBuiltAgain) {
    const Notes notes = makeNotes(20);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    ASSERT_FALSE(notes[0]->persistenceSlot()->row().hasBytes());
    fixture.fileOps.holdOtherThreads();
    notes[3]->setTitle(u"Changed first"_s);
    RunningTask<bool> first(storage->saveMessagesWithoutBlockingMainActor(notes));
    notes[9]->setTitle(u"Changed second"_s);
    RunningTask<bool> second(storage->saveMessagesWithoutBlockingMainActor(notes));
    writeIntoInPlace(index);
    LogCapture log;
    fixture.fileOps.releaseOtherThreads();
    storage->waitForPendingSaves();
    ASSERT_FALSE(first.done()) << "the answers wait for the GUI thread's event loop";
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=rows-file-changed "_s), 2);
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
}

// A save that fails leaves the old index whole and says so; the rows it
// encoded are the notes' still, and the next save writes the list.
TEST_F(IndexWriteTest, aFailedSaveOfAFewChangedRowsKeepsTheOldIndex) {
    const Notes notes = makeNotes(50);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const QByteArray old = contentOf(index);
    notes[10]->setTitle(u"Not saved"_s);
    // The durable write and the atomic one after it.
    fixture.fileOps.failNext(Op::write, ENOSPC);
    fixture.fileOps.failNext(Op::write, ENOSPC);
    EXPECT_FALSE(storage->saveMessages(notes, false));
    EXPECT_EQ(contentOf(index), old);
    EXPECT_EQ(entriesOf(library), QStringList{u"messages.json"_s});
    EXPECT_TRUE(storage->lastSaveFailedForLackOfSpace());
    notes[20]->setTitle(u"Saved"_s);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
}

// A row is read only while the store still holds the index it lies in: a
// note whose row came from another store is encoded again, not copied.
TEST_F(IndexWriteTest, rowsFromAnotherStoreAreEncodedAgain) {
    const Notes notes = makeNotes(3);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    const MessageIndexRowRef before = notes[1]->persistenceSlot()->row();
    ASSERT_FALSE(before.isEmpty());
    open();
    LogCapture log;
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_EQ(lastSaveOf(log), u"unchanged-disk 0 3"_s);
    EXPECT_NE(notes[1]->persistenceSlot()->row().file, before.file);
    EXPECT_EQ(contentOf(index), indexBytesOf(notes));
}

// What the index holds is known after a load that read it whole and after a
// save that answered; any assigned stored field, another list, an enqueued
// save, a failed save or a file changed by someone else makes it unknown.
TEST_F(IndexWriteTest, knowsWhenTheIndexHoldsTheListExactly) {
    const Notes notes = makeNotes(3);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    EXPECT_TRUE(storage->indexHoldsMessages(notes));
    EXPECT_FALSE(storage->indexHoldsMessages({notes[0], notes[1]}));
    EXPECT_FALSE(storage->indexHoldsMessages({notes[1], notes[0], notes[2]}));
    // The same ids in new notes are other notes.
    const Notes reloaded = storage->loadMessages();
    EXPECT_FALSE(storage->indexHoldsMessages(notes));
    EXPECT_TRUE(storage->indexHoldsMessages(reloaded));

    reloaded[1]->setTitle(u"Renamed"_s);
    EXPECT_FALSE(storage->indexHoldsMessages(reloaded));
    ASSERT_TRUE(storage->saveMessages(reloaded, false));
    EXPECT_TRUE(storage->indexHoldsMessages(reloaded));
    // A field that is not stored changes nothing on disk.
    reloaded[1]->setIsCopied(true);
    EXPECT_TRUE(storage->indexHoldsMessages(reloaded));

    storage->enqueueMessagesSave(reloaded);
    EXPECT_FALSE(storage->indexHoldsMessages(reloaded));
    storage->waitForPendingSaves();
    ASSERT_TRUE(storage->saveMessages(reloaded, false));
    ASSERT_TRUE(storage->indexHoldsMessages(reloaded));

    fixture.fileOps.failNext(Op::rename, EIO);
    fixture.fileOps.failNext(Op::rename, EIO);
    reloaded[0]->setTitle(u"Renamed too"_s);
    EXPECT_FALSE(storage->saveMessages(reloaded, false));
    EXPECT_FALSE(storage->indexHoldsMessages(reloaded));
    ASSERT_TRUE(storage->saveMessages(reloaded, false));
    ASSERT_TRUE(storage->indexHoldsMessages(reloaded));

    // Another program wrote the file: it holds what that program wrote.
    put(index, contentOf(index) + " ");
    EXPECT_FALSE(storage->indexHoldsMessages(reloaded));
}

TEST_F(IndexWriteTest, aSalvagedLoadHoldsNothingKnown) {
    const Salvaged salvaged = loadSalvagedIndex();
    EXPECT_FALSE(storage->indexHoldsMessages(salvaged.loaded));
}
