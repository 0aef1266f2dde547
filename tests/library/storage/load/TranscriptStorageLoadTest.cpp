/*
 * Runs TranscriptStorage over a library folder on disk and checks what loading messages.json
 * returns, reports, logs and leaves behind. A typical test plants index bytes, arms file faults or
 * seeds old settings, builds a store with makeStorage(), loads, then compares the notes with the
 * store's flags and the folder's files. The fixture's file layer, clock and settings outlive a
 * single store, so a second store behaves like a later launch over the same state. Faults must be
 * armed before the load they should hit. Some tests go on into saving and migration, and the
 * MessageIndexLoad tests call the load functions without a store.
 */
#include "library/storage/TranscriptStorage.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/load/MessageIndexLoad.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using IndexLoad = MessageIndexDiagnostics::IndexLoad;

// The ids hold digits and no hex letters, so the toUpper() in the row builders leaves them
// unchanged and expected rows can be compared byte for byte.
const QUuid kFirst(u"11111111-1111-4111-8111-111111111111"_s);
const QUuid kSecond(u"22222222-2222-4222-8222-222222222222"_s);
const QUuid kThird(u"33333333-3333-4333-8333-333333333333"_s);
const QUuid kFourth(u"44444444-4444-4444-8444-444444444444"_s);

// Rows as an old or current build wrote them; keys in Qt's order so that a
// quarantined row reads back exactly as it stood.
QString goodRow(const QUuid& id, double createdAt, const QString& text = u"note"_s) {
    // The first arg() fills %1 with the number; the second fills %2 and %3 in one pass, so a
    // percent sign inside the text is not taken for a placeholder.
    return uR"({"createdAt":%1,"id":"%2","text":"%3","timestamp":"2026-12-16 10:00"})"_s.arg(createdAt)
        .arg(id.toString(QUuid::WithoutBraces).toUpper(), text);
}
// Lacks the required "text".
QString badRow(const QUuid& id, const QString& audio = u"file:///srv/audio/b.m4a"_s) {
    // The thumbnail name is fixed, so one bad row normally stands for three media paths: the audio
    // file, b.jpg beside that audio file, and b.jpg in the library's Audio/Imported folder. Tests
    // that count or look up protected paths rely on this.
    return uR"({"audioFileURLString":"%1","id":"%2","timestamp":"2026-12-16 10:00","videoThumbnailFilename":"b.jpg"})"_s
        .arg(audio, id.toString(QUuid::WithoutBraces).toUpper());
}
// Joins the rows with bare commas and no spaces, which is also the form the quarantine file is
// expected in. That lets a test build the expected file content from the same row strings. An
// empty list gives "[]".
QByteArray index(const QStringList& rows) {
    return (u'[' + rows.join(u',') + u']').toUtf8();
}

// Gives a marker text instead of failing, so a comparison before and after a load also works when
// nothing readable is there. The type check has to come before the open: opening a pipe that has
// no writer would block, and a link to /dev/zero, which isFile() follows, would never reach its
// end. A missing path also gives "<not a file>".
QByteArray readBytes(const QString& path) {
    // A pipe or folder in the index's place has no content to compare.
    if (!QFileInfo(path).isFile())
        return "<not a file>";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Keeps the order of the notes, so comparing the result with a list checks the sort order as well
// as which notes are present.
QList<QUuid> idsOf(const QList<std::shared_ptr<Message>>& notes) {
    QList<QUuid> ids;
    for (const auto& note : notes)
        ids.append(note->id());
    return ids;
}

// Googletest builds a new instance for each test, so folder contents, faults, settings and
// captured log lines start afresh. Within one test they persist, and tests that loop over cases
// must reset them by hand.
struct TranscriptStorageLoad : ::testing::Test {
    TranscriptStorageFixture fixture;
    LogCapture log;

    QString library() const { return fixture.defaultLibrary(); }
    QString indexFile() const { return library() + u"/messages.json"_s; }

    // Creates the library folder when needed and replaces an earlier index completely. It writes
    // through QFile rather than the fixture's file layer, so it neither uses up an armed fault nor
    // adds to the call counts. A failed assertion here returns from this helper and not from the
    // calling test.
    void writeIndex(const QByteArray& bytes) {
        QDir().mkpath(library());
        QFile file(indexFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Sorted by name, which for these names is also the order of their time stamps.
    QStringList quarantinedFiles() const {
        return QDir(library()).entryList({u"messages.json.quarantined-rows-*"_s}, QDir::Files, QDir::Name);
    }

    // The fixture's environment with the path faults in front of its fault layer.
    std::unique_ptr<TranscriptStorage> makeStorage() {
        // The environment is taken at this moment, so a fixture switch such as
        // persistenceOptimizationsEnabled has to be set before this call. Calling it again gives
        // an independent store over the same folder, settings and clock.
        const TranscriptStorageEnvironment base = fixture.environment();
        return std::make_unique<TranscriptStorage>(TranscriptStorageEnvironment{
            .settings = base.settings,
            .fileOps = fixture.fileOps,
            .dialogs = base.dialogs,
            .bookmarks = base.bookmarks,
            .clock = base.clock,
            .benchmark = base.benchmark,
            .homePath = base.homePath,
            .documentsPath = base.documentsPath,
            .legacyContainerPath = base.legacyContainerPath,
            .temporaryPath = base.temporaryPath,
            .persistenceOptimizationsEnabled = base.persistenceOptimizationsEnabled,
            .hostedByTestRunner = base.hostedByTestRunner,
            .flushPendingSaves = base.flushPendingSaves,
        });
    }

    static IndexLoad indexLoadOf(const TranscriptStorage& storage) {
        return storage.messageIndexDiagnostics().fields().indexLoad;
    }
};

TEST_F(TranscriptStorageLoad, loadsEveryRowOfADecodableIndex) {
    const QByteArray bytes = index({goodRow(kFirst, 200), goodRow(kSecond, 100)});
    writeIndex(bytes);
    // Opens the load record that pendingLoad() is expected to hold further down, so it has to come
    // before the load.
    fixture.benchmark.beginLoad(u"startup"_s);
    auto storage = makeStorage();

    const auto notes = storage->loadMessages();

    EXPECT_EQ(idsOf(notes), (QList<QUuid>{kFirst, kSecond}));
    EXPECT_EQ(indexLoadOf(*storage), IndexLoad::ok());
    EXPECT_FALSE(storage->didFailToLoadMessageIndex());
    EXPECT_FALSE(storage->didQuarantineMessageRows());
    // The loaded folder is the sign that the index in it is known to the store. Tests of loads
    // that could not see or use the index expect no value here instead.
    EXPECT_EQ(storage->loadedIndexFolder(), library());
    const auto pending = fixture.benchmark.pendingLoad();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->bytes, bytes.size());
    EXPECT_EQ(pending->rowCount, 2);
    EXPECT_EQ(pending->quarantinedRows, 0);
    EXPECT_TRUE(quarantinedFiles().isEmpty());
}

// An array without rows is a good load with nothing in it. A file of zero bytes is a different
// matter and counts as a failed decode, as the table of unusable indexes below shows.
TEST_F(TranscriptStorageLoad, loadsAnEmptyArrayAsOk) {
    writeIndex("[]");
    auto storage = makeStorage();
    EXPECT_TRUE(storage->loadMessages().isEmpty());
    EXPECT_EQ(indexLoadOf(*storage), IndexLoad::ok());
    EXPECT_EQ(storage->loadedIndexFolder(), library());
}

// The folder exists but has no index, which is the normal state of a new library. It must not look
// like a failure: no flag is raised, nothing is logged by the store, and the folder still counts
// as loaded.
TEST_F(TranscriptStorageLoad, aNewLibraryWithoutIndexLoadsAsAbsentSilently) {
    QDir().mkpath(library());
    auto storage = makeStorage();

    EXPECT_TRUE(storage->loadMessages().isEmpty());

    EXPECT_EQ(indexLoadOf(*storage), IndexLoad::absent());
    EXPECT_FALSE(storage->didFailToLoadMessageIndex());
    EXPECT_FALSE(storage->requiresIndexReloadAfterUnavailableLoad());
    EXPECT_FALSE(storage->libraryBlockedByDocumentsPermission());
    EXPECT_EQ(storage->loadedIndexFolder(), library());
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage:"_s), 0) << log.lines().join(u'\n').toStdString();
}

TEST_F(TranscriptStorageLoad, readsAnIndexThatAppearsDuringTheLoad) {
    writeIndex(index({goodRow(kFirst, 1)}));
    // Fails one stat call, the default count. The first look at the index reports it missing and
    // the next one reaches the real file, which the store must take as a file that has just
    // appeared. With a count of 2, as in the refusal tests below, the second look fails too.
    fixture.fileOps.failPath(FileOps::Op::stat, indexFile(), ENOENT);
    auto storage = makeStorage();

    EXPECT_EQ(idsOf(storage->loadMessages()), QList<QUuid>{kFirst});

    EXPECT_TRUE(log.contains(u"TranscriptStorage: messages.json appeared during the load — reading it"_s));
    EXPECT_EQ(indexLoadOf(*storage), IndexLoad::ok());
}

TEST_F(TranscriptStorageLoad, salvagesDecodableRowsAndQuarantinesTheRest) {
    // Four elements with two kinds of damage: an object that lacks required keys, and a bare 7
    // that is no object at all. Two notes load and two elements are quarantined, so salvaged(2)
    // counts the rejected ones.
    const QByteArray bytes = index({goodRow(kFirst, 300), badRow(kSecond), u"7"_s, goodRow(kThird, 100)});
    writeIndex(bytes);
    fixture.benchmark.beginLoad(u"startup"_s);
    auto storage = makeStorage();

    const auto notes = storage->loadMessages();

    EXPECT_EQ(idsOf(notes), (QList<QUuid>{kFirst, kThird}));
    EXPECT_TRUE(storage->didQuarantineMessageRows());
    EXPECT_FALSE(storage->didFailToLoadMessageIndex());
    EXPECT_EQ(indexLoadOf(*storage), IndexLoad::salvaged(2));
    EXPECT_EQ(storage->loadedIndexFolder(), library());
    EXPECT_EQ(readBytes(indexFile()), bytes) << "the index itself is left for the save to move aside";

    // FakeClock's 1'700'000'000 s under TZ=UTC (set for this test executable).
    ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), 0) << "run through ctest, which sets TZ=UTC";
    // 1'700'000'000 seconds after the epoch is 2023-11-14 22:13:20 UTC, hence the stamp
    // 20231114-221320. In another time zone the stamp would differ, which is why the offset is
    // asserted first.
    const QString name = u"messages.json.quarantined-rows-20231114-221320.json"_s;
    EXPECT_EQ(quarantinedFiles(), QStringList{name});
    // The quarantine file is itself a JSON array holding the rejected elements in file order,
    // including the bare 7.
    EXPECT_EQ(readBytes(library() + u'/' + name), (u'[' + badRow(kSecond) + u",7]"_s).toUtf8());
    EXPECT_TRUE(log.contains(u"TranscriptStorage: Quarantined 2 row(s) as "_s + name));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: Salvaged 2 message(s); quarantined 2 undecodable row(s)"_s));

    const auto pending = fixture.benchmark.pendingLoad();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->rowCount, 2);
    EXPECT_EQ(pending->quarantinedRows, 2);

    // The media of a rejected row must stay known although its note did not load. The file URL
    // becomes a plain path, and the thumbnail name, which carries no folder, is looked for in two
    // places: beside the audio file and in Audio/Imported.
    const auto references = storage->quarantinedMediaReferences();
    EXPECT_EQ(references.messageIDs, QSet<QUuid>{kSecond});
    EXPECT_TRUE(references.paths.contains(u"/srv/audio/b.m4a"_s));
    EXPECT_TRUE(references.paths.contains(u"/srv/audio/b.jpg"_s));
    EXPECT_TRUE(references.paths.contains(library() + u"/Audio/Imported/b.jpg"_s));
}

TEST_F(TranscriptStorageLoad, quarantinedRowsStayProtectedAtLaterLoadsAndAccumulate) {
    writeIndex(index({goodRow(kFirst, 1), badRow(kSecond, u"/srv/audio/two.m4a"_s)}));
    makeStorage()->loadMessages();

    // The stamp in the quarantine file's name counts whole seconds. Five seconds on, the second
    // load gets a stamp of its own, and the two files asserted below can stand side by side.
    fixture.clock.advance(5.0);
    writeIndex(index({goodRow(kFirst, 1), badRow(kThird, u"/srv/audio/three.m4a"_s)}));
    makeStorage()->loadMessages();
    ASSERT_EQ(quarantinedFiles().size(), 2);

    // A later launch whose index decodes whole still protects both rows.
    writeIndex(index({goodRow(kFirst, 1)}));
    // A new store knows nothing from the earlier two, so what it protects must come from the
    // quarantine files on disk.
    auto storage = makeStorage();
    storage->loadMessages();

    const auto references = storage->quarantinedMediaReferences();
    EXPECT_EQ(references.messageIDs, (QSet<QUuid>{kSecond, kThird}));
    EXPECT_TRUE(references.paths.contains(u"/srv/audio/two.m4a"_s));
    EXPECT_TRUE(references.paths.contains(u"/srv/audio/three.m4a"_s));
    // The flag speaks of the current load alone. Rows quarantined by earlier loads are still
    // protected but do not raise it.
    EXPECT_FALSE(storage->didQuarantineMessageRows());
}

// The decoys hold kSecond and the one acceptable file holds kFourth, so the resulting id set tells
// which files were read. The first three have valid content under a wrong name: another extension,
// a leading dot, an extension in capitals. The fourth has a proper name but holds an object
// instead of an array.
TEST_F(TranscriptStorageLoad, ignoresFilesThatAreNotQuarantinedRowArrays) {
    QDir().mkpath(library());
    const auto plant = [this](const QString& name, const QByteArray& content) {
        QFile file(library() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const QByteArray rows = index({badRow(kSecond)});
    plant(u"messages.json.quarantined-rows-20260101-000000.txt"_s, rows);
    plant(u".messages.json.quarantined-rows-20260101-000000.json"_s, rows);
    plant(u"messages.json.quarantined-rows-20260101-000000.JSON"_s, rows);
    plant(u"messages.json.quarantined-rows-20260101-000001.json"_s, R"({"id":"22222222-2222-4222-8222-222222222222"})");
    plant(u"messages.json.quarantined-rows-20260101-000002.json"_s, index({badRow(kFourth)}));
    auto storage = makeStorage();

    storage->loadMessages();

    EXPECT_EQ(storage->quarantinedMediaReferences().messageIDs, QSet<QUuid>{kFourth});
    // One row gives three paths: the audio file and the two places where its thumbnail could be.
    EXPECT_TRUE(log.contains(u"TranscriptStorage: 1 quarantined row(s) keep 3 media path(s) protected from orphan cleanup"_s));
}

// Every one of these ends with no notes, the load marked failed, saves kept
// out of the folder, a line that says why, and the index untouched.
TEST_F(TranscriptStorageLoad, failsWithoutTouchingAnIndexItCannotUse) {
    const QByteArray whole = index({goodRow(kFirst, 1), goodRow(kSecond, 2)});
    // One way to make the index unusable. prepare() runs after the folder and the faults have been
    // reset and sets up the state; detail and fileState are the two texts expected in
    // IndexLoad::failed; reloadRequired is the expected answer of
    // requiresIndexReloadAfterUnavailableLoad(), true in this table for the refused open alone.
    struct Case {
        const char* name;
        std::function<void(TranscriptStorageLoad&)> prepare;
        QString detail;
        QString fileState;
        bool reloadRequired;
    };
    const QString present = u"ubiquitous=false downloading=none dataless=false"_s;
    const QString notRegular = u"read:file#not_regular_file"_s;
    // The row has 104 characters, so 52 bytes are kept: the opening bracket and 51 characters of
    // the row, ending inside its id. No complete row is left to salvage. An index cut later, after
    // whole rows, does load, as a test further down shows.
    const qsizetype firstRowCut = goodRow(kFirst, 1).size() / 2;
    const Case cases[] = {
        {"empty file", [](auto& t) { t.writeIndex(""); }, u"decode bytes=0 json_array=false"_s, present, false},
        {"object", [](auto& t) { t.writeIndex(R"({"a":1})"); }, u"decode bytes=7 json_array=false"_s, present,
         false},
        {"every row bad",
         [](auto& t) { t.writeIndex(index({badRow(kFirst), u"null"_s})); },
         u"decode bytes=%1 json_array=true"_s.arg(index({badRow(kFirst), u"null"_s}).size()), present, false},
        {"cut off inside its first row", [&](auto& t) { t.writeIndex(whole.left(firstRowCut)); },
         u"decode bytes=%1 json_array=false"_s.arg(firstRowCut), present, false},
        {"directory", [](auto& t) { QDir().mkpath(t.indexFile()); }, notRegular, present, false},
        {"pipe without writer",
         [](auto& t) {
             // An ordinary open for reading would wait here until a writer came, so a load that
             // did not guard against pipes would hang the test instead of failing it.
             QDir().mkpath(t.library());
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.indexFile()).constData(), 0600), 0);
         },
         notRegular, present, false},
        {"link to an endless device",
         [](auto& t) {
             // The link leads to a device that delivers bytes without end. Judging the link by its
             // name, or reading until the end of the file, would never finish; the load has to
             // look at the type of what the link leads to.
             QDir().mkpath(t.library());
             ASSERT_TRUE(QFile::link(u"/dev/zero"_s, t.indexFile()));
         },
         notRegular, present, false},
        {"status of the open file fails",
         [&](auto& t) {
             // The index itself is good; the fault hits the status call on the opened descriptor.
             // The error is reported in the same form as a failed read, with the errno name after
             // "posix#".
             t.writeIndex(whole);
             t.fixture.fileOps.failNext(FileOps::Op::fstat, EIO);
         },
         u"read:posix#EIO"_s, present, false},
        {"unreadable",
         [&](auto& t) {
             // Here stat still succeeds and only open is refused. The index is thus known to
             // exist, and the result is a failed load, not an unreachable index as in the tests
             // where stat is refused.
             t.writeIndex(whole);
             t.fixture.fileOps.failPath(FileOps::Op::open, t.indexFile(), EACCES);
         },
         u"read:posix#EACCES"_s, present, true},
        {"read error",
         [&](auto& t) {
             t.writeIndex(whole);
             t.fixture.fileOps.failNext(FileOps::Op::read, EIO);
         },
         u"read:posix#EIO"_s, present, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one fixture, so what the previous one left must go first: its pipe, link or
        // folder would block the next index, an unused fault would hit the wrong call, and old log
        // lines would spoil the count of exactly one failure line.
        QDir(library()).removeRecursively();
        fixture.fileOps.clearFaults();
        log.clear();
        c.prepare(*this);
        // Taken after prepare() and before the load, so a difference afterwards can come from the
        // load alone. The link target is kept as well, because the content marker would not show a
        // link replaced by another non-file; it is empty when the index is no link.
        const QByteArray before = readBytes(indexFile());
        const QString linkTarget = QFileInfo(indexFile()).symLinkTarget();
        // The counter runs on across the cases, so the check for "no reads" needs the value from
        // just before the load.
        const int readsBefore = fixture.fileOps.count(FileOps::Op::read);
        auto storage = makeStorage();

        EXPECT_TRUE(storage->loadMessages().isEmpty());

        EXPECT_EQ(indexLoadOf(*storage), IndexLoad::failed(c.detail, c.fileState));
        EXPECT_TRUE(storage->didFailToLoadMessageIndex());
        EXPECT_FALSE(storage->didQuarantineMessageRows());
        EXPECT_EQ(storage->requiresIndexReloadAfterUnavailableLoad(), c.reloadRequired);
        EXPECT_FALSE(storage->libraryBlockedByDocumentsPermission());
        EXPECT_EQ(storage->loadedIndexFolder(), std::nullopt);
        EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: Failed to load messages: "_s), 1);
        EXPECT_EQ(readBytes(indexFile()), before);
        EXPECT_EQ(QFileInfo(indexFile()).symLinkTarget(), linkTarget);
        EXPECT_TRUE(quarantinedFiles().isEmpty());
        // Nothing read from anything but a regular file.
        if (c.detail == notRegular) {
            EXPECT_EQ(fixture.fileOps.count(FileOps::Op::read), readsBefore);
        }
    }
}

// Salvaging row by row belongs to the optimisations. With them switched off, one bad row costs the
// whole load, including the good kFirst, and nothing is quarantined. json_array=true in the detail
// tells this apart from a file that is no array.
TEST_F(TranscriptStorageLoad, withoutOptimisationsAnIndexWithABadRowFailsWhole) {
    fixture.persistenceOptimizationsEnabled = false;
    const QByteArray bytes = index({goodRow(kFirst, 1), badRow(kSecond)});
    writeIndex(bytes);
    auto storage = makeStorage();

    EXPECT_TRUE(storage->loadMessages().isEmpty());

    EXPECT_EQ(indexLoadOf(*storage).detail, u"decode bytes=%1 json_array=true"_s.arg(bytes.size()));
    EXPECT_TRUE(storage->didFailToLoadMessageIndex());
    EXPECT_FALSE(storage->didQuarantineMessageRows());
    EXPECT_TRUE(quarantinedFiles().isEmpty());
    EXPECT_EQ(readBytes(indexFile()), bytes);
}

TEST_F(TranscriptStorageLoad, refusedStatusCallInsideTheDefaultLibraryBlocksOnDocumentsPermission) {
    const QByteArray bytes = index({goodRow(kFirst, 1)});
    writeIndex(bytes);
    // Two faults, because a failed first look is followed by a second one. With one fault the
    // second look would find the file and the load would go through.
    fixture.fileOps.failPath(FileOps::Op::stat, indexFile(), EACCES, 2);
    auto storage = makeStorage();
    QSignalSpy blocked(storage.get(), &TranscriptStorage::libraryBlockedByDocumentsPermissionChanged);

    EXPECT_TRUE(storage->loadMessages().isEmpty());

    // EACCES on a path in the default library, which lies in the documents folder, is read as a
    // refused permission. Both "location=documents" and "access=refused" must appear here; the EIO
    // test below expects the same text without the refusal.
    const QString detail = u"errno=%1 path_kind=default location=documents access=refused"_s.arg(EACCES);
    EXPECT_EQ(indexLoadOf(*storage), IndexLoad::absentUnreachable(detail, u"ok"_s));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: messages.json not reachable — "_s + detail + u" documentsDir=ok"_s));
    EXPECT_TRUE(storage->libraryBlockedByDocumentsPermission());
    // The signal reports changes of the flag: once here when it is raised, and a second time when
    // the next load clears it.
    EXPECT_EQ(blocked.count(), 1);
    EXPECT_TRUE(storage->requiresIndexReloadAfterUnavailableLoad());
    EXPECT_TRUE(storage->didFailToLoadMessageIndex());
    EXPECT_EQ(storage->loadedIndexFolder(), std::nullopt);
    EXPECT_EQ(readBytes(indexFile()), bytes);

    // Access given back: the next load clears every trace of the refusal.
    storage->loadMessages();
    // Both faults are used up by now, so this load, on the same store, reaches the real file. A
    // refusal must not stick to the store once the index can be read.
    EXPECT_FALSE(storage->libraryBlockedByDocumentsPermission());
    EXPECT_FALSE(storage->requiresIndexReloadAfterUnavailableLoad());
    EXPECT_FALSE(storage->didFailToLoadMessageIndex());
    EXPECT_EQ(blocked.count(), 2);
    EXPECT_EQ(storage->loadedIndexFolder(), library());
}

TEST_F(TranscriptStorageLoad, refusedStatusCallInAFolderOfTheUsersOwnDoesNotBlameDocuments) {
    const QString custom = fixture.root.path() + u"/elsewhere/Murmurscribe"_s;
    // The folder must exist before the store is pointed at it. With a missing folder
    // baseDirectoryURL() has no value, as a later test shows.
    QDir().mkpath(custom);
    auto storage = makeStorage();
    storage->setBaseDirectoryPath(custom);
    ASSERT_EQ(storage->baseDirectoryURL(), custom);
    const QString customIndex = custom + u"/messages.json"_s;
    QFile file(customIndex);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(index({goodRow(kFirst, 1)}));
    // Closing flushes QFile's buffer, so the index is complete on disk before the load looks at
    // it.
    file.close();
    fixture.fileOps.failPath(FileOps::Op::stat, customIndex, EPERM, 2);

    storage->loadMessages();

    // A refusal in a custom folder still demands a reload, since the index may well be there, but
    // it must not raise the documents permission flag, which would send the user to the wrong
    // setting.
    EXPECT_EQ(indexLoadOf(*storage).kind, IndexLoad::Kind::absentUnreachable);
    EXPECT_TRUE(indexLoadOf(*storage).detail.startsWith(u"errno=%1 path_kind=custom "_s.arg(EPERM)));
    EXPECT_FALSE(storage->libraryBlockedByDocumentsPermission());
    EXPECT_TRUE(storage->requiresIndexReloadAfterUnavailableLoad());
}

TEST_F(TranscriptStorageLoad, anIndexHiddenByAnotherErrorKeepsSavesOutWithoutRequiringAReload) {
    writeIndex(index({goodRow(kFirst, 1)}));
    // EIO is no refusal of access, so neither the permission flag's wording nor a required reload
    // applies. Whether an index exists stays unknown, though, and so the loaded folder remains
    // without a value.
    fixture.fileOps.failPath(FileOps::Op::stat, indexFile(), EIO, 2);
    auto storage = makeStorage();

    storage->loadMessages();

    EXPECT_EQ(indexLoadOf(*storage).kind, IndexLoad::Kind::absentUnreachable);
    EXPECT_EQ(indexLoadOf(*storage).detail, u"errno=%1 path_kind=default location=documents"_s.arg(EIO));
    EXPECT_FALSE(storage->requiresIndexReloadAfterUnavailableLoad());
    EXPECT_FALSE(storage->didFailToLoadMessageIndex());
    EXPECT_EQ(storage->loadedIndexFolder(), std::nullopt);
}

TEST_F(TranscriptStorageLoad, aMissingFolderOfTheUsersOwnRequiresAReload) {
    auto storage = makeStorage();
    storage->setBaseDirectoryPath(fixture.root.path() + u"/unplugged/Murmurscribe"_s);
    // The store does not fall back to the default library when the chosen folder is missing. It
    // has no library at all, so the load ends as noLibrary before any index or quarantine file is
    // considered.
    ASSERT_EQ(storage->baseDirectoryURL(), std::nullopt);

    EXPECT_TRUE(storage->loadMessages().isEmpty());

    EXPECT_EQ(indexLoadOf(*storage).kind, IndexLoad::Kind::noLibrary);
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: no library — "_s), 1);
    EXPECT_TRUE(storage->requiresIndexReloadAfterUnavailableLoad());
    EXPECT_TRUE(storage->didFailToLoadMessageIndex());
    EXPECT_EQ(storage->loadedIndexFolder(), std::nullopt);
    EXPECT_TRUE(storage->quarantinedMediaReferences().messageIDs.isEmpty());
}

TEST_F(TranscriptStorageLoad, mergesTheOldSettingsListWithTheFileWinningNewestFirst) {
    // kFirst stands in both sources with different texts. Merged by id and sorted by createdAt,
    // 300, 200 and 100 give kThird, kSecond, kFirst, and kFirst keeps the text from the file.
    writeIndex(index({goodRow(kFirst, 100, u"from file"_s), goodRow(kThird, 300)}));
    struct Case {
        const char* name;
        QVariant stored;
    };
    const QString legacy = u'[' + goodRow(kSecond, 200) + u',' + goodRow(kFirst, 100, u"from settings"_s) + u']';
    // The settings may hold the list as text or as raw bytes, and both must decode alike. Loading
    // does not write the merged list back, so the second case starts from the same index.
    const Case cases[] = {{"as text", legacy}, {"as bytes", legacy.toUtf8()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.settings.seed(u"messages"_s, c.stored);
        auto storage = makeStorage();

        const auto notes = storage->loadMessages();

        EXPECT_EQ(idsOf(notes), (QList<QUuid>{kThird, kSecond, kFirst}));
        ASSERT_EQ(notes.size(), 3);
        EXPECT_EQ(notes.at(2)->text(), u"from file"_s);
        // Loading only reads the old list. It stays in the settings, so a later launch can still
        // fall back on it.
        EXPECT_TRUE(fixture.settings.contains(u"messages"_s));
    }
}

TEST_F(TranscriptStorageLoad, ignoresTheOldSettingsListOnceMigratedOrWhenUndecodable) {
    writeIndex(index({goodRow(kFirst, 100)}));
    // The old list is taken whole or not at all. Its second row is bad, so the good kSecond is
    // left out too, unlike in the index, where good rows are salvaged.
    fixture.settings.seed(u"messages"_s, QString(u'[' + goodRow(kSecond, 200) + u',' + badRow(kThird) + u']'));
    EXPECT_EQ(idsOf(makeStorage()->loadMessages()), QList<QUuid>{kFirst});

    fixture.settings.seed(u"messages"_s, QString(u'[' + goodRow(kSecond, 200) + u']'));
    // This time the list is sound and would add kSecond; the migrated flag alone keeps it out.
    // Without the flag, deleted notes could come back from the old list at each launch.
    fixture.settings.seed(u"legacyDataMigrated"_s, true);
    EXPECT_EQ(idsOf(makeStorage()->loadMessages()), QList<QUuid>{kFirst});
}

std::shared_ptr<Message> newNote(const QUuid& id, double createdAt) {
    auto note = std::make_shared<Message>(id, u"2026-12-16 11:00"_s, createdAt, MessageSourceType::recorded,
                                          std::nullopt);
    note->setText(u"new"_s);
    return note;
}

// Reads the index back through the same row decoder the load uses. One undecodable row, or a file
// that is no array, gives an empty list, so a matching result also proves that the saved file is
// whole.
QList<QUuid> idsOnDisk(const QString& indexFile) {
    FakeClock clock;
    const auto rows = salvageMessageRows(readBytes(indexFile), clock);
    return rows && rows->quarantinedRows.isEmpty() ? idsOf(rows->notes) : QList<QUuid>{};
}

TEST_F(TranscriptStorageLoad, noSaveReachesAnIndexThatFailedToDecode) {
    const QByteArray bytes = index({badRow(kFirst), badRow(kSecond)});
    writeIndex(bytes);
    auto storage = makeStorage();
    storage->loadMessages();
    ASSERT_TRUE(storage->didFailToLoadMessageIndex());

    // The save is refused at once, and the wait makes sure no background write is still on its way
    // when the folder is checked.
    EXPECT_FALSE(storage->saveMessages({newNote(kThird, 500)}, false));
    storage->waitForPendingSaves();

    EXPECT_EQ(storage->messageIndexDiagnostics().fields().lastBarrier, u"index_undecodable"_s);

    EXPECT_EQ(readBytes(indexFile()), bytes);
    // Hidden files are listed too, so a temporary file left by an attempted save would show. Since
    // no row could be decoded, there is no quarantine file either.
    EXPECT_EQ(QDir(library()).entryList(QDir::Files | QDir::Hidden), QStringList{u"messages.json"_s});
}

TEST_F(TranscriptStorageLoad, theFirstSaveAfterASalvageMovesTheOldIndexAsideOnce) {
    const QByteArray bytes = index({goodRow(kFirst, 300), badRow(kSecond), goodRow(kThird, 100)});
    writeIndex(bytes);
    auto storage = makeStorage();
    QList<std::shared_ptr<Message>> notes = storage->loadMessages();
    ASSERT_TRUE(storage->didQuarantineMessageRows());

    // Put in front because 500 is the newest time; the index on disk is then expected in the order
    // the list was given.
    notes.prepend(newNote(kFourth, 500));
    EXPECT_TRUE(storage->saveMessages(notes, false));

    const QStringList preserved = QDir(library()).entryList({u"messages.json.corrupt-*"_s}, QDir::Files);
    ASSERT_EQ(preserved.size(), 1);
    EXPECT_EQ(readBytes(library() + u'/' + preserved.first()), bytes);
    EXPECT_EQ(idsOnDisk(indexFile()), (QList<QUuid>{kFourth, kFirst, kThird}));
    EXPECT_TRUE(storage->corruptMessageIndexPreserved());

    fixture.clock.advance(2.0);
    notes.removeLast();
    EXPECT_TRUE(storage->saveMessages(notes, false));
    // The same single name as before: once the damaged index has been set aside, later saves
    // replace the index without making another copy.
    EXPECT_EQ(QDir(library()).entryList({u"messages.json.corrupt-*"_s}, QDir::Files), preserved);
    EXPECT_EQ(idsOnDisk(indexFile()), (QList<QUuid>{kFourth, kFirst}));
}

// The parser refuses the whole file for one bad byte, one number out of its
// range or a cut-off end; every other row must still load.
TEST_F(TranscriptStorageLoad, salvagesTheRowsOfAnIndexTheParserRefuses) {
    const QString first = goodRow(kFirst, 300);
    const QString third = goodRow(kThird, 100);
    // A QString cannot hold a broken byte, so the row is built with a marker and patched
    // afterwards. 0xFF never occurs in valid UTF-8. In the quarantine file it comes back as the
    // replacement character U+FFFD, so this row is not kept byte for byte.
    QByteArray invalidUtf8 = goodRow(kSecond, 200, u"caf_"_s).toUtf8();
    invalidUtf8.replace("caf_", "caf\xff");
    // 1e400 is well-formed JSON but beyond the largest double, about 1.8e308. The row is
    // quarantined with its number as written.
    const QString outOfRange = uR"({"createdAt":1e400,"id":"%1","text":"big","timestamp":"2026-12-16 10:00"})"_s.arg(
        kSecond.toString(QUuid::WithoutBraces).toUpper());
    // The first 40 characters end inside the id, so the string is left open and no closing brace
    // follows.
    const QString cutOff = goodRow(kSecond, 200).left(40);
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray quarantined;
    };
    // Each case damages one place and leaves kFirst and kThird whole, so two notes load and one
    // piece is quarantined. The quarantine file keeps the raw text of that piece between brackets
    // without the white space around it, and need not be valid JSON itself: trailing "<<<" becomes
    // "[<<<]".
    const Case cases[] = {
        {"one invalid UTF-8 byte", '[' + first.toUtf8() + ',' + invalidUtf8 + ',' + third.toUtf8() + ']',
         (u'[' + goodRow(kSecond, 200, u"caf\uFFFD"_s) + u']').toUtf8()},
        {"one number out of range", index({first, outOfRange, third}), (u'[' + outOfRange + u']').toUtf8()},
        {"cut off in its last row", index({first, third}).chopped(1) + ",\n  " + cutOff.toUtf8(),
         (u'[' + cutOff + u']').toUtf8()},
        {"garbage after the array", index({first, third}) + "\n<<<", "[<<<]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(library()).removeRecursively();
        log.clear();
        writeIndex(c.bytes);
        auto storage = makeStorage();

        QList<std::shared_ptr<Message>> notes = storage->loadMessages();

        EXPECT_EQ(idsOf(notes), (QList<QUuid>{kFirst, kThird}));
        EXPECT_EQ(indexLoadOf(*storage), IndexLoad::salvaged(1));
        EXPECT_TRUE(storage->didQuarantineMessageRows());
        EXPECT_FALSE(storage->didFailToLoadMessageIndex());
        EXPECT_EQ(storage->loadedIndexFolder(), library());
        EXPECT_EQ(readBytes(indexFile()), c.bytes);
        ASSERT_EQ(quarantinedFiles().size(), 1);
        EXPECT_EQ(readBytes(library() + u'/' + quarantinedFiles().constFirst()), c.quarantined);
        EXPECT_TRUE(log.contains(u"TranscriptStorage: Salvaged 2 message(s); quarantined 1 undecodable row(s)"_s));

        // The save after the salvage keeps the old file aside and writes the rest.
        EXPECT_TRUE(storage->saveMessages(notes, false));
        const QStringList preserved = QDir(library()).entryList({u"messages.json.corrupt-*"_s}, QDir::Files);
        ASSERT_EQ(preserved.size(), 1);
        EXPECT_EQ(readBytes(library() + u'/' + preserved.constFirst()), c.bytes);
        EXPECT_EQ(idsOnDisk(indexFile()), (QList<QUuid>{kFirst, kThird}));
    }
}

TEST_F(TranscriptStorageLoad, quarantinedRowsTheParserRefusesLeaveTheOthersProtected) {
    QDir().mkpath(library());
    QFile file(library() + u"/messages.json.quarantined-rows-20260101-000000.json"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The number out of range makes the parser refuse the quarantine file as a whole, so it too
    // must be read row by row. kSecond stays protected while the refused row adds no id. The arg()
    // call applies to the second literal alone, so the first row is not searched for placeholders.
    file.write((u'[' + badRow(kSecond, u"/srv/audio/kept.m4a"_s) + u",{\"id\":\"%1\",\"createdAt\":1e400}]"_s.arg(
                    kThird.toString(QUuid::WithoutBraces).toUpper()))
                   .toUtf8());
    file.close();
    auto storage = makeStorage();

    storage->loadMessages();

    EXPECT_EQ(storage->quarantinedMediaReferences().messageIDs, QSet<QUuid>{kSecond});
    EXPECT_TRUE(storage->quarantinedMediaReferences().paths.contains(u"/srv/audio/kept.m4a"_s));
}

TEST_F(TranscriptStorageLoad, movesTheOldSettingsListIntoTheIndexOnce) {
    writeIndex(index({goodRow(kFirst, 100)}));
    fixture.settings.seed(u"messages"_s, QString(u'[' + goodRow(kSecond, 200) + u']'));
    auto storage = makeStorage();
    storage->loadMessages();

    // The result is the size of the merged index, one note from the file and one from the
    // settings. The flag must be set afterwards, because it is what makes the second call below do
    // nothing.
    EXPECT_EQ(storage->migrateLegacyDefaultsMessages(storage->legacyDataMigrated()), 2);

    EXPECT_TRUE(storage->legacyDataMigrated());
    EXPECT_EQ(idsOnDisk(indexFile()), (QList<QUuid>{kSecond, kFirst}));
    EXPECT_EQ(storage->migrateLegacyDefaultsMessages(storage->legacyDataMigrated()), std::nullopt);
    EXPECT_TRUE(fixture.settings.contains(u"messages"_s));
}

TEST_F(TranscriptStorageLoad, leavesTheOldSettingsListForLaterWhenTheIndexCannotBeLoaded) {
    // Twenty bytes end inside the first row, so nothing can be salvaged and the load fails.
    // Writing the old list now would replace an index whose notes are unknown.
    const QByteArray bytes = index({goodRow(kFirst, 100)}).left(20);
    writeIndex(bytes);
    fixture.settings.seed(u"messages"_s, QString(u'[' + goodRow(kSecond, 200) + u']'));
    auto storage = makeStorage();
    storage->loadMessages();

    EXPECT_EQ(storage->migrateLegacyDefaultsMessages(false), std::nullopt);

    // The flag has to stay unset. Setting it would make later loads ignore the old list, and
    // kSecond would never reach the index.
    EXPECT_FALSE(storage->legacyDataMigrated());
    EXPECT_EQ(readBytes(indexFile()), bytes);
}

TEST_F(TranscriptStorageLoad, anEmptyOldSettingsListCountsAsMigrated) {
    auto storage = makeStorage();
    // Nothing was seeded, so there is nothing to move and no count to return. The missing value is
    // the same as after a failed load, and the flag alone tells the two apart.
    EXPECT_EQ(storage->migrateLegacyDefaultsMessages(false), std::nullopt);
    EXPECT_TRUE(storage->legacyDataMigrated());
}

TEST(MessageIndexLoad, collectsTheIdsAndMediaPathsOfQuarantinedRows) {
    // The elements cover the ways a row can be incomplete. An invalid id does not stop its path
    // from being collected, and "/srv/x/../y" is cleaned to "/srv/y". With an empty audio path,
    // d.jpg has no neighbour and is expected in the imported folder alone. The broken escape "%zz"
    // stays as written, and elements that are no objects add nothing.
    const auto elements = QJsonDocument::fromJson(R"([
        {"id":"22222222-2222-4222-8222-222222222222","audioFileURLString":"file:///Users/a/b.m4a",
         "videoThumbnailFilename":"b.jpg"},
        {"id":"not-a-uuid","audioFileURLString":"/srv/x/../y/c.m4a"},
        {"id":"33333333-3333-4333-8333-333333333333","audioFileURLString":"","videoThumbnailFilename":"d.jpg"},
        {"audioFileURLString":"file:///a%zz/e.m4a"},
        7, "text", null
    ])").array();

    const auto found = collectQuarantinedMediaReferences(elements, u"/lib/Audio/Imported"_s);

    EXPECT_EQ(found.messageIDs, (QSet<QUuid>{kSecond, kThird}));
    EXPECT_EQ(found.paths, (QSet<QString>{u"/Users/a/b.m4a"_s, u"/Users/a/b.jpg"_s, u"/lib/Audio/Imported/b.jpg"_s,
                                          u"/srv/y/c.m4a"_s, u"/lib/Audio/Imported/d.jpg"_s, u"/a%zz/e.m4a"_s}));

    // Without an imported folder the second place for a thumbnail falls away: b.jpg is still found
    // beside its audio file, while d.jpg, which has no audio file, gives no path.
    const auto withoutImported = collectQuarantinedMediaReferences(elements, std::nullopt);
    EXPECT_FALSE(withoutImported.paths.contains(u"/lib/Audio/Imported/d.jpg"_s));
    EXPECT_TRUE(withoutImported.paths.contains(u"/Users/a/b.jpg"_s));
}

TEST(MessageIndexLoad, salvageIsNoneForDataThatIsNotAnArray) {
    FakeClock clock;
    // Nothing at all, an object, an array cut off without a message in it, and a string that
    // merely looks like an array. None may pass as an empty list, which a caller could take for a
    // good load.
    for (const QByteArray& data : {QByteArray(""), QByteArray("{}"), QByteArray("[1,"), QByteArray("\"[]\"")}) {
        SCOPED_TRACE(data.toStdString());
        EXPECT_FALSE(salvageMessageRows(data, clock).has_value());
    }
    const auto rows = salvageMessageRows(index({badRow(kFirst), goodRow(kSecond, 1)}), clock);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(idsOf(rows->notes), QList<QUuid>{kSecond});
    // The rejected row comes back as its original text, not as a re-encoded object.
    EXPECT_EQ(rows->quarantinedRows, QStringList{badRow(kFirst)});
}

TEST(MessageIndexLoad, fileStateIsUnknownOnlyWhenTheFileCannotBeExamined) {
    TempDir dir;
    FaultInjectingFileOps ops;
    const QString present = dir.file(u"messages.json"_s);
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(present).open(QIODevice::WriteOnly);

    EXPECT_EQ(indexFileStateLine(present, ops), u"ubiquitous=false downloading=none dataless=false"_s);
    EXPECT_EQ(indexFileStateLine(dir.file(u"gone.json"_s), ops), u"ubiquitous=false downloading=none dataless=unknown"_s);
    // The size and the array flag are passed in and not read from the file, which is empty here,
    // so the detail says 12 bytes. Only the file state is looked up.
    EXPECT_EQ(undecodableIndexOutcome(12, true, present, ops),
              IndexLoad::failed(u"decode bytes=12 json_array=true"_s,
                                u"ubiquitous=false downloading=none dataless=false"_s));
}

TEST(MessageIndexLoad, aFailedQuarantineWriteIsLoggedAndLeavesNothingBehind) {
    TempDir dir;
    FakeClock clock;
    FaultInjectingFileOps ops;
    LogCapture log;
    // Failing the rename hits the write at its last step, when the rows already stand under
    // another name. That leftover must be removed again, which is why hidden files are listed
    // below.
    ops.failNext(FileOps::Op::rename, ENOSPC);

    writeQuarantinedRows({u"{}"_s}, dir.file(u"messages.json"_s), clock, ops);

    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: Failed to write quarantined rows: "_s), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace

// A large index is decoded in slices on other threads; the notes come back in
// file order with each bad row quarantined once, counted by its place in the
// whole file, and they live on the thread that asked.
TEST_F(TranscriptStorageLoad, aLargeIndexReadElsewhereComesBackWholeInOrderOnTheAskingThread) {
    constexpr int kRows = 20'000;
    // Positions count from 0: one near the start, one past the middle and the very last row. A
    // place counted within a slice instead of the whole file, or a row lost at the end, would show
    // in the results.
    const QList<int> bad{7, 12'345, kRows - 1};
    QStringList rows;
    QList<QUuid> goodIds;
    for (int n = 0; n < kRows; ++n) {
        const QUuid id = QUuid::createUuid();
        if (bad.contains(n)) {
            rows.append(badRow(id));
        } else {
            rows.append(goodRow(id, 1'700'000'000.0 + n, u"note %1"_s.arg(n)));
            goodIds.append(id);
        }
    }
    writeIndex(index(rows));

    // At least two slices, however many cores the machine has.
    QThreadPool& pool = *QThreadPool::globalInstance();
    // The global pool is shared by the whole process, so its old limit is kept and put back once
    // the reader has finished. That happens before the assertions, as a failed ASSERT would return
    // early and leave the limit raised.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(threads, 4));
    IndexFileContents contents;
    QThread* const asking = QThread::currentThread();
    // The reader is a plain thread outside the pool, so it takes no pool slot while it waits for
    // slices. It gets the asking thread passed in because the notes must belong to that one, not
    // to the reader. join() must come before contents is looked at.
    std::thread reader([&] { contents = readIndexFile(indexFile(), fixture.fileOps, fixture.clock, asking, true); });
    reader.join();
    pool.setMaxThreadCount(threads);

    ASSERT_TRUE(contents.rows);
    EXPECT_EQ(idsOf(contents.rows->notes), goodIds);
    EXPECT_EQ(contents.rows->quarantinedRows.size(), bad.size());
    // The failure text names the first bad row of the file, whichever slice finished first.
    EXPECT_TRUE(contents.decodeFailure.startsWith(u"row 7: "_s)) << contents.decodeFailure.toStdString();
    // Every slice encoded its notes' rows into a buffer of its own.
    EXPECT_GE(contents.rowBuffers.size(), 2);
    // Each note carries the row encoded during the load. Put together with the note's text and raw
    // text, it must equal, byte for byte, what encoding the note afresh gives; otherwise a save
    // that reuses the stored row would write something else than the note holds.
    for (const std::shared_ptr<Message>& note : std::as_const(contents.rows->notes)) {
        ASSERT_EQ(note->thread(), asking);
        const MessageIndexRowRef row = note->persistenceSlot()->row();
        ASSERT_FALSE(row.isEmpty());
        ASSERT_EQ(MessageSnapshotEncoder::wholeRow(MessageIndexRowSource::of(row, note->text(), note->rawText())),
                  std::get<QByteArray>(MessageSnapshotEncoder::encodeRow(makePersistenceSnapshot(*note))));
    }
}

// The blocking load decodes on the pool as well; its notes still live here.
TEST_F(TranscriptStorageLoad, aLargeIndexLoadedBlockingLivesOnTheLoadingThread) {
    QStringList rows;
    for (int n = 0; n < 12'000; ++n)
        rows.append(goodRow(QUuid::createUuid(), 1'700'000'000.0 + n));
    writeIndex(index(rows));
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(threads, 4));
    auto storage = makeStorage();
    // Marks the old settings list as done, so the notes come from the index alone.
    storage->setLegacyDataMigrated(true);

    const QList<std::shared_ptr<Message>> notes = storage->loadMessages();
    // Put back before the first assertion, since a failing ASSERT leaves the test at once.
    pool.setMaxThreadCount(threads);

    ASSERT_EQ(notes.size(), rows.size());
    for (const std::shared_ptr<Message>& note : notes)
        ASSERT_EQ(note->thread(), QThread::currentThread());
}

// The store's own background load answers on the GUI thread with the same
// list the blocking load gives.
TEST_F(TranscriptStorageLoad, theBackgroundLoadGivesWhatTheBlockingLoadGives) {
    writeIndex(index({goodRow(kFirst, 3), badRow(kSecond), goodRow(kThird, 1)}));
    auto storage = makeStorage();
    storage->setLegacyDataMigrated(true);
    // The blocking load leaves the index as it was, so the background load on the same store meets
    // the same bytes. The literal ids checked below keep the comparison from passing with two
    // equally wrong lists.
    const QList<QUuid> blocking = idsOf(storage->loadMessages());

    const QList<std::shared_ptr<Message>> background = runTask(storage->loadMessagesInBackground());

    EXPECT_EQ(idsOf(background), blocking);
    EXPECT_EQ(idsOf(background), (QList<QUuid>{kFirst, kThird}));
    EXPECT_TRUE(storage->didQuarantineMessageRows());
    EXPECT_EQ(indexLoadOf(*storage), IndexLoad::salvaged(1));
    EXPECT_EQ(storage->loadedIndexFolder(), library());
}
