#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/core/ForwardingFileOps.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "meeting/coordinator/MicrophoneWriterQuarantine.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingStoredDates.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WavWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using Journal = MeetingSessionJournal;
using Reattach = MeetingSessionStore::PendingMicrophoneReattachResult;
using StoreKind = MeetingStoreError::Kind;

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'534'800, Qt::UTC); // 2026-12-29T09:00:00Z

Journal journalFor(const QUuid& session, Journal::Lifecycle lifecycle = Journal::Lifecycle::recording) {
    Journal journal;
    journal.sessionID = session;
    journal.messageID = QUuid::createUuid();
    journal.createdAt = kStart;
    journal.updatedAt = kStart;
    journal.lifecycle = lifecycle;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    return journal;
}

// A committed session whose "mic.wav" writer was still open at its stop;
// gives the journal written.
Journal writeCommittedJournalWithOpenMicrophone(MeetingTranscriptStorage& store, const QUuid& session,
                                            const QString& folder) {
    Journal journal = journalFor(session, Journal::Lifecycle::messageCommitted);
    Journal::TrackRecord microphone;
    microphone.role = Journal::TrackRole::microphone;
    microphone.relativePath = u"mic.wav"_s;
    microphone.state = Journal::TrackState::writing;
    journal.microphoneTrack = microphone;
    store.writeSessionJournal(journal, folder);
    return journal;
}

MeetingTranscript transcriptFor(const QUuid& session, const QString& text) {
    MeetingTranscript transcript;
    transcript.sessionID = session;
    transcript.meetingName = u"Meeting"_s;
    transcript.startDate = kStart;
    transcript.segments = {{QUuid::createUuid(), SpeakerLabel::remote(), 0, 1, text, std::nullopt}};
    return transcript;
}

// Every entry below `root` (links as their targets' texts, files as their
// bytes): what a read-only lookup must leave exactly as it was.
QMap<QString, QByteArray> treeOf(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            tree.insert(key, "link:" + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            tree.insert(key, "folder");
        else
            tree.insert(key, readFileBytes(path));
    }
    return tree;
}

void writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    writeFileBytes(path, bytes);
}

// Counters of the persistence report, in the order the report gives them.
struct MeetingCounters {
    qint64 folderScans = -1, journalDecodes = -1, headerPeeks = -1, fullLoads = -1;
    bool operator==(const MeetingCounters&) const = default;
};
MeetingCounters countersOf(const PersistenceBenchmark& benchmark) {
    for (const QString& line : benchmark.summaryLines()) {
        const qsizetype at = line.indexOf(u"meeting_mirrors "_s);
        if (at < 0)
            continue;
        MeetingCounters counters;
        for (const QString& pair : line.mid(at).split(u' ')) {
            const QString value = pair.section(u'=', 1);
            if (pair.startsWith(u"folder_scans="_s))
                counters.folderScans = value.toLongLong();
            else if (pair.startsWith(u"journal_decodes="_s))
                counters.journalDecodes = value.toLongLong();
            else if (pair.startsWith(u"manifest_header_peeks="_s))
                counters.headerPeeks = value.toLongLong();
            else if (pair.startsWith(u"manifest_full_loads="_s))
                counters.fullLoads = value.toLongLong();
        }
        return counters;
    }
    return {};
}

class MeetingTranscriptStorageTest : public ::testing::Test {
protected:
    MeetingTranscriptStorage::Services services() {
        MeetingTranscriptStorage::Services s = meetingStoreOverFolder(root.path(), ops, &generations);
        s.benchmark = &benchmark;
        return s;
    }

    // A session folder of its own below a day folder, made by hand.
    QString sessionFolder(const QString& name) {
        const QString folder = root.file(u"2026-12-29/"_s + name);
        QDir().mkpath(folder);
        return folder;
    }
    void writeTombstone(const QUuid& session) {
        QDir().mkpath(root.file(u".discard"_s));
        writeMeetingDiscardTombstoneFile({session, QUuid::createUuid(), std::nullopt, kStart},
                                         meetingDiscardTombstonePath(root.path(), session), ops);
    }
    QString tombstonePath(const QUuid& session) const { return meetingDiscardTombstonePath(root.path(), session); }

    TempDir root;
    FaultInjectingFileOps ops;
    MeetingPathGenerations generations;
    FakeClock clock;
    PersistenceBenchmark benchmark{clock, true};
    MeetingTranscriptStorage store{services()};
    const QUuid session = QUuid::createUuid();
    QString folder = *store.createSessionFolder(u"Zoom - 2026-12-29 09:00:00"_s, kStart, session);
};

} // namespace

// --- Folders ---------------------------------------------------------------------------

TEST_F(MeetingTranscriptStorageTest, namesTheFolderAfterTheMeetingAndRefusesToReuseIt) {
    EXPECT_EQ(QFileInfo(folder).fileName(),
              u"zoom---2026-12-29-090000-"_s + session.toString(QUuid::WithoutBraces).toLower().left(8));
    EXPECT_EQ(QFileInfo(QFileInfo(folder).path()).fileName(), meetingDayFolderName(kStart, QTimeZone::systemTimeZone()));
    LogCapture log;
    EXPECT_EQ(store.createSessionFolder(u"Zoom - 2026-12-29 09:00:00"_s, kStart, session), std::nullopt);
    EXPECT_EQ(log.count(u"[MeetingStorage] Refusing to reuse existing session folder: "_s +
                        loggableSessionFolder(QFileInfo(folder).fileName())),
              1);
}

// The library's audio folder when it can be had, else the library folder's
// "Audio/Meetings" (not created), else none; lookups under a folder that is
// not there find nothing and nothing counts as discarded.
TEST(MeetingTranscriptStorageFolders, findsTheMeetingsFolderOrItsFallbackWithoutCreatingIt) {
    TempDir library;
    struct Case {
        const char* name;
        bool audioFolder;
        bool libraryFolder;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"audio folder", true, true, library.file(u"Audio/Meeting"_s)},
        {"fallback", false, true, library.file(u"Audio/Meetings"_s)},
        {"no library", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscriptStorage::Services services = meetingStoreOverFolder(QString(), LinuxFileOps::shared());
        services.meetingAudioFolder = [&, c]() -> std::optional<QString> {
            return c.audioFolder ? std::optional<QString>(library.file(u"Audio/Meeting"_s)) : std::nullopt;
        };
        services.libraryFolder = [&, c]() -> std::optional<QString> {
            return c.libraryFolder ? std::optional<QString>(library.path()) : std::nullopt;
        };
        MeetingTranscriptStorage store(services);
        EXPECT_EQ(store.meetingsDirectory(), c.expected);
        EXPECT_TRUE(store.sessionFolders().isEmpty());
        EXPECT_EQ(store.locateSessionFolder(QUuid::createUuid()), std::nullopt);
        EXPECT_TRUE(store.findSessionForMessage().isEmpty());
        EXPECT_EQ(store.loadTranscript(QUuid::createUuid()), std::nullopt);
        EXPECT_FALSE(store.discardMarkerState(QUuid::createUuid()));
        EXPECT_FALSE(QFileInfo::exists(library.file(u"Audio"_s)));
    }
}

// A folder counts once whichever of the two files it holds, at any depth;
// hidden folders and linked folders are never entered.
TEST_F(MeetingTranscriptStorageTest, listsSessionFoldersSortedOnceEachNeverHiddenOrLinked) {
    TempDir outside;
    writeText(outside.file(u"elsewhere/session.json"_s), "{}");
    const QString journalOnly = sessionFolder(u"b-journal"_s);
    writeText(journalOnly + u"/session.json"_s, "{}");
    const QString both = sessionFolder(u"a-both"_s);
    writeText(both + u"/session.json"_s, "{}");
    writeText(both + u"/manifest.json"_s, "{}");
    writeText(root.file(u"nested/deeper/still/manifest.json"_s), "{}");
    writeText(root.file(u".discard/x/session.json"_s), "{}");
    writeText(root.file(u"2026-12-29/.hidden/session.json"_s), "{}");
    writeText(root.file(u"2026-12-29/c/.session.json"_s), "{}");
    ASSERT_TRUE(QFile::link(outside.file(u"elsewhere"_s), root.file(u"2026-12-29/linked"_s)));
    const QStringList expected = {both, journalOnly, root.file(u"nested/deeper/still"_s)};
    EXPECT_EQ(store.sessionFolders(), expected);
}

// The listing's order is the one of session folders: scalar by scalar after
// canonical composition, not UTF-16 code units (which put U+E000-U+FFFF
// after the supplementary planes) nor the decomposed bytes as written.
TEST_F(MeetingTranscriptStorageTest, listsSessionFoldersInTheScalarOrderOfTheirComposedPaths) {
    QDir(QFileInfo(folder).path()).removeRecursively();
    const QString decomposed = u"e\u0301x"_s; // "éx" with a combining accent
    const QString fullwidth = u"\uFF21"_s;
    const QString emoji = u"\U0001F600"_s;
    for (const QString& name : {emoji, fullwidth, decomposed, u"f"_s})
        writeText(sessionFolder(name) + u"/session.json"_s, "{}");
    const QStringList expected = {root.file(u"2026-12-29/f"_s), root.file(u"2026-12-29/"_s + decomposed),
                                  root.file(u"2026-12-29/"_s + fullwidth), root.file(u"2026-12-29/"_s + emoji)};
    EXPECT_EQ(store.sessionFolders(), expected);
}

// --- Manifest saves and loads ----------------------------------------------------------

// Each step of the write failing, and the process dying right after each:
// the manifest on disk is whole (the old one until the rename), and the
// cache keeps the old transcript whenever the save did not return.
TEST_F(MeetingTranscriptStorageTest, aFailedOrKilledManifestWriteKeepsTheOldFileAndTheCache) {
    const MeetingTranscript first = transcriptFor(session, u"first"_s);
    store.saveManifest(first, folder);
    struct Case {
        const char* name;
        FileOps::Op op;
        int skip;
        bool crash;
        const char* onDisk;
        bool returns;
    };
    const Case cases[] = {
        {"open fails", FileOps::Op::open, 0, false, "first", false},
        {"write fails", FileOps::Op::write, 0, false, "first", false},
        {"file sync fails", FileOps::Op::fsync, 0, false, "first", false},
        {"close fails", FileOps::Op::close, 0, false, "first", false},
        {"rename fails", FileOps::Op::rename, 0, false, "first", false},
        // The new file is in place: a failed folder sync counts as written.
        {"folder sync fails", FileOps::Op::fsync, 1, false, "second", true},
        {"killed after write", FileOps::Op::write, 0, true, "first", false},
        {"killed after file sync", FileOps::Op::fsync, 0, true, "first", false},
        {"killed after rename", FileOps::Op::rename, 0, true, "second", false},
        {"killed after folder sync", FileOps::Op::fsync, 1, true, "second", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.saveManifest(first, folder);
        ops.clearFaults();
        const MeetingTranscript second = transcriptFor(session, u"second"_s);
        if (c.crash) {
            ops.crashAfter(c.op, c.skip);
            EXPECT_THROW(store.saveManifest(second, folder), SimulatedCrash);
        } else if (c.returns) {
            ops.failNext(c.op, EIO, c.skip);
            EXPECT_NO_THROW(store.saveManifest(second, folder));
        } else {
            ops.failNext(c.op, ENOSPC, c.skip);
            EXPECT_THROW(store.saveManifest(second, folder), MeetingStoreError);
        }
        ops.clearFaults();
        EXPECT_EQ(readMeetingManifest(folder, ops).segments.at(0).text, QString::fromUtf8(c.onDisk));
        EXPECT_EQ(store.cachedTranscripts().value(session), c.returns ? second : first);
        EXPECT_EQ(store.loadTranscript(session), c.returns ? second : first);
    }
}

TEST_F(MeetingTranscriptStorageTest, anUnencodableManifestWritesNothingAndKeepsTheCache) {
    const MeetingTranscript first = transcriptFor(session, u"first"_s);
    store.saveManifest(first, folder);
    const QByteArray before = readFileBytes(folder + u"/manifest.json"_s);
    MeetingTranscript broken = transcriptFor(session, u"second"_s);
    broken.segments[0].endTime = std::numeric_limits<double>::quiet_NaN();
    try {
        store.saveManifest(broken, folder);
        ADD_FAILURE() << "a NaN time was saved";
    } catch (const MeetingStoreError& error) {
        EXPECT_EQ(error.kind(), StoreKind::encodingFailed);
    }
    EXPECT_EQ(readFileBytes(folder + u"/manifest.json"_s), before);
    EXPECT_EQ(*store.loadTranscript(session), first);
}

// A date whose text would not read back (an invalid one is written as a
// bare "Z", a year past 9999 with five digits) would make the whole file
// unreadable: the save is refused and the good file stays, at every level
// of the record, the journal's nested receipts included.
TEST_F(MeetingTranscriptStorageTest, aDateThatCannotBeReadBackWritesNothing) {
    const MeetingTranscript first = transcriptFor(session, u"first"_s);
    store.saveManifest(first, folder);
    Journal journal = journalFor(session);
    store.writeSessionJournal(journal, folder);
    const QByteArray manifestBefore = readFileBytes(folder + u"/manifest.json"_s);
    const QByteArray journalBefore = readFileBytes(folder + u"/session.json"_s);
    const QDateTime farFuture(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
    const MeetingEchoSuppressionRecord badRecord{MeetingEchoSuppressionPass::stop, QDateTime(), {}};

    struct ManifestCase {
        const char* name;
        std::function<void(MeetingTranscript&)> damage;
    };
    const ManifestCase manifestCases[] = {
        {"invalid start", [](MeetingTranscript& t) { t.startDate = QDateTime(); }},
        {"start past 9999", [&](MeetingTranscript& t) { t.startDate = farFuture; }},
        {"invalid end", [](MeetingTranscript& t) { t.endDate = QDateTime(); }},
        {"marker without a date",
         [](MeetingTranscript& t) { t.markers = {{QUuid::createUuid(), 1, std::nullopt, QDateTime()}}; }},
        {"echo record without a date", [&](MeetingTranscript& t) { t.echoSuppression = badRecord; }},
    };
    for (const ManifestCase& c : manifestCases) {
        SCOPED_TRACE(c.name);
        MeetingTranscript broken = transcriptFor(session, u"second"_s);
        c.damage(broken);
        try {
            store.saveManifest(broken, folder);
            ADD_FAILURE() << "a date that cannot be read back was saved";
        } catch (const MeetingStoreError& error) {
            EXPECT_EQ(error.kind(), StoreKind::encodingFailed);
        }
        EXPECT_EQ(readFileBytes(folder + u"/manifest.json"_s), manifestBefore);
        EXPECT_EQ(store.cachedTranscripts().value(session), first);
    }

    MeetingEchoSuppressionReceipt badReceipt;
    badReceipt.recordedAt = QDateTime();
    Journal broken = journal;
    broken.echoSuppression = badReceipt;
    const std::int64_t token = store.nextPathGeneration(folder);
    try {
        store.performIfCurrentPathGeneration(broken, folder, token);
        ADD_FAILURE() << "a journal with a date that cannot be read back was written";
    } catch (const MeetingStoreError& error) {
        EXPECT_EQ(error.kind(), StoreKind::encodingFailed);
    }
    EXPECT_EQ(readFileBytes(folder + u"/session.json"_s), journalBefore);
    EXPECT_EQ(readMeetingSessionJournal(folder, ops), journal);
}

TEST_F(MeetingTranscriptStorageTest, savesIntoANewFolderWithItsParentsPrivateToTheUser) {
    const QString fresh = root.file(u"2027-01-01/new-session"_s);
    store.saveManifest(transcriptFor(session, u"text"_s), fresh);
    EXPECT_EQ(QFileInfo(fresh).permissions().toInt() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(root.file(u"2027-01-01"_s)).permissions().toInt() & 0x0077, 0);
    EXPECT_EQ(store.loadManifest(fresh, std::nullopt).segments.at(0).text, u"text"_s);
}

// The mismatch is told before the discard; a damaged marker counts as a
// deletion, a missing one does not; every attempt counts as a full load.
TEST_F(MeetingTranscriptStorageTest, refusesAManifestOfAnotherOrADeletedSession) {
    enum class Marker { missing, valid, damaged };
    struct Case {
        const char* name;
        Marker marker;
        std::optional<bool> expectsOwnSession;
        std::optional<StoreKind> error;
    };
    const Case cases[] = {
        {"no expectation", Marker::missing, std::nullopt, std::nullopt},
        {"own session", Marker::missing, true, std::nullopt},
        {"another session", Marker::missing, false, StoreKind::sessionMismatch},
        {"deleted, own session", Marker::valid, true, StoreKind::permanentlyDeleted},
        {"deleted, no expectation", Marker::valid, std::nullopt, StoreKind::permanentlyDeleted},
        {"deleted, another session", Marker::valid, false, StoreKind::sessionMismatch},
        {"damaged marker", Marker::damaged, true, StoreKind::permanentlyDeleted},
    };
    store.saveManifest(transcriptFor(session, u"text"_s), folder);
    qint64 loads = countersOf(benchmark).fullLoads;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(tombstonePath(session));
        if (c.marker == Marker::valid)
            writeTombstone(session);
        if (c.marker == Marker::damaged)
            writeText(tombstonePath(session), "{not json");
        std::optional<QUuid> expected;
        if (c.expectsOwnSession)
            expected = *c.expectsOwnSession ? session : QUuid::createUuid();
        try {
            const MeetingTranscript loaded = store.loadManifest(folder, expected);
            EXPECT_FALSE(c.error);
            EXPECT_EQ(loaded.segments.at(0).text, u"text"_s);
        } catch (const MeetingStoreError& error) {
            ASSERT_TRUE(c.error);
            EXPECT_EQ(error.kind(), *c.error);
            EXPECT_EQ(error.userText(), *c.error == StoreKind::sessionMismatch
                                            ? u"Meeting manifest session does not match its message"_s
                                            : u"Meeting was permanently deleted"_s);
        }
        EXPECT_EQ(countersOf(benchmark).fullLoads, ++loads);
    }
    EXPECT_THROW(store.loadManifest(root.file(u"nowhere"_s), std::nullopt), MeetingStoreError);
    EXPECT_EQ(countersOf(benchmark).fullLoads, ++loads);
}

TEST_F(MeetingTranscriptStorageTest, forgetsADeletedSessionsCachedTranscript) {
    store.saveManifest(transcriptFor(session, u"text"_s), folder);
    ASSERT_TRUE(store.loadTranscript(session));
    writeTombstone(session);
    EXPECT_EQ(store.loadTranscript(session), std::nullopt);
    EXPECT_FALSE(store.cachedTranscripts().contains(session));
}

// A cache miss visits the day folders: a folder of another session is passed
// over, a loose record file serves too (without track files) and is cached.
TEST_F(MeetingTranscriptStorageTest, findsAnUncachedTranscriptInASessionFolderOrALooseRecordFile) {
    MeetingTranscriptStorage writer(services());
    const QUuid other = QUuid::createUuid();
    writer.saveManifest(transcriptFor(other, u"other"_s), sessionFolder(u"a-other"_s));
    // A folder holding the wanted session's manifest under another's journal
    // is still the wanted session's transcript for this lookup.
    writer.saveManifest(transcriptFor(session, u"in folder"_s), folder);
    writeFileBytes(folder + u"/system.m4a"_s, "x");
    EXPECT_EQ(store.loadTranscript(session)->segments.at(0).text, u"in folder"_s);
    EXPECT_EQ(store.loadTranscript(session)->systemAudioURL, QFileInfo(folder + u"/system.m4a"_s).canonicalFilePath());

    const QUuid loose = QUuid::createUuid();
    writeText(root.file(u"2026-12-28/loose.json"_s),
              MeetingTranscriptData::fromTranscript(transcriptFor(loose, u"loose"_s)).encoded());
    writeFileBytes(root.file(u"2026-12-28/system.m4a"_s), "x");
    const std::optional<MeetingTranscript> found = store.loadTranscript(loose);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->segments.at(0).text, u"loose"_s);
    EXPECT_EQ(found->systemAudioURL, std::nullopt);
    EXPECT_TRUE(store.cachedTranscripts().contains(loose));
    EXPECT_EQ(store.loadTranscript(QUuid::createUuid()), std::nullopt);
    // A loose record file that is a link, to a record outside, is never read.
    TempDir outside;
    const QUuid linked = QUuid::createUuid();
    writeText(outside.file(u"linked.json"_s),
              MeetingTranscriptData::fromTranscript(transcriptFor(linked, u"outside"_s)).encoded());
    ASSERT_TRUE(QFile::link(outside.file(u"linked.json"_s), root.file(u"2026-12-28/linked.json"_s)));
    EXPECT_EQ(store.loadTranscript(linked), std::nullopt);
}

// Files another build wrote: a later manifest version and a journal version
// recovery does not offer still read.
TEST_F(MeetingTranscriptStorageTest, readsAManifestOfVersionSevenAndAJournalOfVersionFive) {
    QJsonObject manifest = MeetingTranscriptData::fromTranscript(transcriptFor(session, u"v7"_s)).toJson();
    manifest.insert(u"version"_s, 7);
    manifest.insert(u"somethingNew"_s, u"kept out"_s);
    writeText(folder + u"/manifest.json"_s, QJsonDocument(manifest).toJson());
    QJsonObject journal = journalFor(session).toJson();
    journal.insert(u"version"_s, 5);
    writeText(folder + u"/session.json"_s, QJsonDocument(journal).toJson());
    EXPECT_EQ(store.loadManifest(folder, session).segments.at(0).text, u"v7"_s);
    EXPECT_EQ(store.locateSessionFolder(session), folder);
    EXPECT_EQ(store.findSessionForMessage().value(session), folder);
}

// --- Lookups ---------------------------------------------------------------------------

// Which folder a session's lookups find, folder by folder: a readable journal
// decides, else the manifest (a full load for one session, the header for
// the index), and a session claimed twice is found by neither.
TEST_F(MeetingTranscriptStorageTest, locatesAndIndexesSessionFoldersByTheirJournalElseTheirManifest) {
    const QUuid wanted = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QUuid twice = QUuid::createUuid();
    const QUuid headerOnly = QUuid::createUuid();
    const QUuid corruptJournal = QUuid::createUuid();
    MeetingTranscriptStorage writer(services());
    const QString wantedFolder = sessionFolder(u"wanted"_s);
    writer.writeSessionJournal(journalFor(wanted), wantedFolder);
    // A journal of another session: its manifest of `wanted` is not asked.
    const QString otherFolder = sessionFolder(u"other"_s);
    writer.writeSessionJournal(journalFor(other), otherFolder);
    writer.saveManifest(transcriptFor(wanted, u"misfiled"_s), otherFolder);
    for (const QString& name : {u"twice-a"_s, u"twice-b"_s})
        writer.writeSessionJournal(journalFor(twice), sessionFolder(name));
    // A manifest whose segments no longer read: the header still names it.
    const QString headerFolder = sessionFolder(u"header-only"_s);
    QJsonObject broken = MeetingTranscriptData::fromTranscript(transcriptFor(headerOnly, u"x"_s)).toJson();
    broken.insert(u"segments"_s, u"garbled"_s);
    writeText(headerFolder + u"/manifest.json"_s, QJsonDocument(broken).toJson());
    const QString corruptFolder = sessionFolder(u"corrupt-journal"_s);
    writeText(corruptFolder + u"/session.json"_s, "{\"sessionID\":");
    writer.saveManifest(transcriptFor(corruptJournal, u"y"_s), corruptFolder);
    const qint64 folders = store.sessionFolders().size() + 0;

    LogCapture log;
    struct Case {
        const char* name;
        QUuid session;
        std::optional<QString> located;
        std::optional<QString> indexed;
    };
    const Case cases[] = {
        {"journal", wanted, wantedFolder, wantedFolder},
        {"journal of another", other, otherFolder, otherFolder},
        {"claimed twice", twice, std::nullopt, std::nullopt},
        {"manifest header only", headerOnly, std::nullopt, headerFolder},
        {"corrupt journal", corruptJournal, corruptFolder, corruptFolder},
        {"unknown", QUuid::createUuid(), std::nullopt, std::nullopt},
    };
    const QHash<QUuid, QString> index = store.findSessionForMessage();
    const MeetingCounters afterIndex = countersOf(benchmark);
    EXPECT_EQ(afterIndex.folderScans, 1);
    EXPECT_EQ(afterIndex.journalDecodes, folders);
    EXPECT_EQ(afterIndex.headerPeeks, 2);
    EXPECT_EQ(afterIndex.fullLoads, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.locateSessionFolder(c.session), c.located);
        EXPECT_EQ(index.contains(c.session) ? std::optional<QString>(index.value(c.session)) : std::nullopt,
                  c.indexed);
    }
    EXPECT_EQ(index.size(), 4);
    EXPECT_EQ(countersOf(benchmark).folderScans, 1 + qint64(std::size(cases)));
    EXPECT_EQ(log.count(u"[MeetingStorage] Refusing ambiguous session lookup for "_s +
                        twice.toString(QUuid::WithoutBraces).toUpper()),
              1);
    // A discarded session whose folder is still there stays in the index.
    writeTombstone(wanted);
    EXPECT_EQ(store.findSessionForMessage().value(wanted), wantedFolder);
}

// Files that are not what they claim: each is passed over by every lookup
// (or read for its header alone), and nothing on disk changes.
TEST_F(MeetingTranscriptStorageTest, passesOverBadFilesWithoutChangingAnything) {
    TempDir outside;
    MeetingTranscriptStorage writer(services());
    const QUuid elsewhere = QUuid::createUuid();
    writer.writeSessionJournal(journalFor(elsewhere), outside.path());
    writer.saveManifest(transcriptFor(elsewhere, u"outside"_s), outside.path());
    const QByteArray goodJournal = journalFor(session).encoded();
    const QByteArray goodManifest = MeetingTranscriptData::fromTranscript(transcriptFor(session, u"t"_s)).encoded();
    QByteArray fractional = goodJournal;
    fractional.replace("2026-12-29T09:00:00Z", "2026-12-29T09:00:00.5Z");
    QJsonObject keyless = journalFor(session).toJson();
    keyless.remove(u"lifecycle"_s);

    struct Case {
        const char* name;
        // Makes the folder's files; the session is then found by neither
        // lookup unless `indexedByHeader`.
        std::function<void(const QString&)> make;
        bool indexedByHeader;
    };
    const Case cases[] = {
        {"truncated journal", [&](const QString& f) { writeText(f + u"/session.json"_s, goodJournal.left(40)); }, false},
        {"garbled journal", [&](const QString& f) { writeText(f + u"/session.json"_s, "\x01\x02garbage"); }, false},
        {"journal key missing", [&](const QString& f) { writeText(f + u"/session.json"_s, QJsonDocument(keyless).toJson()); }, false},
        {"fractional date", [&](const QString& f) { writeText(f + u"/session.json"_s, fractional); }, false},
        {"truncated manifest", [&](const QString& f) { writeText(f + u"/manifest.json"_s, goodManifest.left(60)); }, false},
        {"manifest with fractional date",
         [&](const QString& f) {
             QByteArray bytes = goodManifest;
             bytes.replace("2026-12-29T09:00:00Z", "2026-12-29T09:00:00.25Z");
             writeText(f + u"/manifest.json"_s, bytes);
         },
         true},
        {"journal linked outside",
         [&](const QString& f) { QFile::link(outside.file(u"session.json"_s), f + u"/session.json"_s); }, false},
        {"manifest linked outside",
         [&](const QString& f) {
             QFile::link(outside.file(u"manifest.json"_s), f + u"/manifest.json"_s);
             writeText(f + u"/session.json"_s, "{}");
         },
         false},
        {"manifest linked inside",
         [&](const QString& f) {
             writeText(f + u"/real.json"_s, goodManifest);
             QFile::link(f + u"/real.json"_s, f + u"/manifest.json"_s);
             writeText(f + u"/session.json"_s, "[]");
         },
         false},
        {"manifest linked to /dev/zero",
         [&](const QString& f) {
             QFile::link(u"/dev/zero"_s, f + u"/manifest.json"_s);
             QFile::link(u"/dev/zero"_s, f + u"/session.json"_s);
         },
         false},
        {"manifest past the bound",
         [&](const QString& f) {
             writeText(f + u"/session.json"_s, "{}");
             QFile big(f + u"/manifest.json"_s);
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             big.write(goodManifest);
             // Sparse: the size is past the bound without the disk space.
             ASSERT_TRUE(big.resize(kMeetingManifestReadLimit + 1));
         },
         false},
        {"folder linked outside", [&](const QString& f) {
             QDir(f).removeRecursively();
             QFile::link(outside.path(), f);
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir meetings;
        MeetingTranscriptStorage reader(meetingStoreOverFolder(meetings.path(), ops, &generations));
        const QString at = meetings.file(u"2026-12-29/session-"_s + QString::number(++n));
        QDir().mkpath(at);
        c.make(at);
        const QMap<QString, QByteArray> before = treeOf(meetings.path());
        EXPECT_EQ(reader.locateSessionFolder(session), std::nullopt);
        EXPECT_EQ(reader.locateSessionFolder(elsewhere), std::nullopt);
        const QHash<QUuid, QString> index = reader.findSessionForMessage();
        EXPECT_EQ(index.contains(session), c.indexedByHeader);
        EXPECT_FALSE(index.contains(elsewhere));
        EXPECT_EQ(reader.loadTranscript(session), std::nullopt);
        EXPECT_EQ(reader.loadTranscript(elsewhere), std::nullopt);
        EXPECT_EQ(treeOf(meetings.path()), before);
    }
}

// --- Discard markers -------------------------------------------------------------------

TEST_F(MeetingTranscriptStorageTest, countsValidAndDamagedMarkersAsDiscarded) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    EXPECT_FALSE(store.discardMarkerState(a));
    writeTombstone(a);
    EXPECT_TRUE(store.discardMarkerState(a));
    // A's name, B's content: A counts as discarded, B does not.
    QDir().mkpath(root.file(u".discard"_s));
    writeMeetingDiscardTombstoneFile({a, QUuid::createUuid(), std::nullopt, kStart}, tombstonePath(b), ops);
    EXPECT_TRUE(store.discardMarkerState(b));
    QFile::remove(tombstonePath(b));
    EXPECT_FALSE(store.discardMarkerState(b));
    // A marker folder that is a link damages every session's marker.
    TempDir elsewhere;
    ASSERT_TRUE(QDir(root.file(u".discard"_s)).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.file(u".discard"_s)));
    EXPECT_TRUE(store.discardMarkerState(b));
}

// --- Track files -----------------------------------------------------------------------

// The journal names the tracks when it is the session's own; else the
// folder's files do, in a fixed order.
TEST_F(MeetingTranscriptStorageTest, attachesTrackFilesFromTheJournalElseFromTheFolder) {
    using State = Journal::TrackState;
    struct Case {
        const char* name;
        std::optional<Journal::TrackState> systemState;    // none: no journal
        std::optional<Journal::TrackState> microphoneState; // none: no microphone record
        bool journalOfAnother;
        QStringList files;
        bool hasMicTrack;
        std::optional<QString> system;
        std::optional<QString> microphone;
        bool hasMicAfter;
    };
    const Case cases[] = {
        {"both valid", State::valid, State::valid, false, {u"system.m4a"_s, u"mic.wav"_s}, false, u"system.m4a"_s,
         u"mic.wav"_s, true},
        {"microphone still writing", State::valid, State::writing, false, {u"system.m4a"_s, u"mic.wav"_s}, true,
         u"system.m4a"_s, std::nullopt, false},
        // Without a system file the microphone is the primary track, as in a
        // folder without a journal.
        {"system valid but gone", State::valid, State::valid, false, {u"mic.wav"_s}, true, u"mic.wav"_s, std::nullopt,
         false},
        {"microphone only", State::unavailable, State::valid, false, {u"mic.wav"_s}, true, u"mic.wav"_s,
         std::nullopt, false},
        {"nothing valid", State::invalid, State::missing, false, {u"system.m4a"_s, u"mic.wav"_s}, true, std::nullopt,
         std::nullopt, false},
        {"journal of another session", State::valid, State::valid, true,
         {u"system-recovery.wav"_s, u"system.m4a"_s, u"mic.wav"_s}, true, u"system.m4a"_s, u"mic.wav"_s, true},
        {"no journal: finished track before its copy", std::nullopt, std::nullopt, false,
         {u"system-recovery.wav"_s, u"system.m4a"_s, u".system.aac"_s}, false, u"system.m4a"_s, std::nullopt, false},
        {"no journal: copy alone", std::nullopt, std::nullopt, false, {u"system-recovery.wav"_s, u"mic.wav"_s}, true,
         u"system-recovery.wav"_s, u"mic.wav"_s, true},
        {"no journal: microphone only", std::nullopt, std::nullopt, false, {u"mic.wav"_s}, false, u"mic.wav"_s,
         std::nullopt, false},
        {"no journal: hidden files only", std::nullopt, std::nullopt, false, {u".mic.wav"_s, u".system.m4a"_s}, false,
         std::nullopt, std::nullopt, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString at = sessionFolder(u"tracks-"_s + QString::number(++n));
        for (const QString& file : c.files)
            writeFileBytes(at + u'/' + file, "x");
        if (c.systemState) {
            Journal journal = journalFor(c.journalOfAnother ? QUuid::createUuid() : session);
            journal.systemTrack.state = *c.systemState;
            if (c.microphoneState) {
                Journal::TrackRecord microphone;
                microphone.role = Journal::TrackRole::microphone;
                microphone.relativePath = u"mic.wav"_s;
                microphone.state = *c.microphoneState;
                journal.microphoneTrack = microphone;
            }
            store.writeSessionJournal(journal, at);
        }
        MeetingTranscript transcript = transcriptFor(session, u"t"_s);
        transcript.hasMicTrack = c.hasMicTrack;
        store.attachTrackURLs(transcript, at);
        const auto path = [&](const std::optional<QString>& name) {
            return name ? std::optional<QString>(QFileInfo(at + u'/' + *name).canonicalFilePath()) : std::nullopt;
        };
        EXPECT_EQ(transcript.systemAudioURL, path(c.system));
        EXPECT_EQ(transcript.micAudioURL, path(c.microphone));
        EXPECT_EQ(transcript.hasMicTrack, c.hasMicAfter);
    }
}

TEST_F(MeetingTranscriptStorageTest, neverAttachesATrackOutsideTheFolder) {
    TempDir outside;
    writeFileBytes(outside.file(u"system.m4a"_s), "x");
    writeFileBytes(outside.file(u"mic.wav"_s), "x");
    Journal journal = journalFor(session);
    journal.systemTrack.relativePath = u"../outside/system.m4a"_s;
    journal.systemTrack.state = Journal::TrackState::valid;
    Journal::TrackRecord microphone;
    microphone.role = Journal::TrackRole::microphone;
    microphone.relativePath = u"mic.wav"_s;
    microphone.state = Journal::TrackState::valid;
    journal.microphoneTrack = microphone;
    store.writeSessionJournal(journal, folder);
    ASSERT_TRUE(QFile::link(outside.file(u"mic.wav"_s), folder + u"/mic.wav"_s));
    MeetingTranscript transcript = transcriptFor(session, u"t"_s);
    store.attachTrackURLs(transcript, folder);
    EXPECT_EQ(transcript.systemAudioURL, std::nullopt);
    EXPECT_EQ(transcript.micAudioURL, std::nullopt);
    // Without the journal, a linked file is no candidate either.
    QFile::remove(folder + u"/session.json"_s);
    ASSERT_TRUE(QFile::link(outside.file(u"system.m4a"_s), folder + u"/system.m4a"_s));
    store.attachTrackURLs(transcript, folder);
    EXPECT_EQ(transcript.systemAudioURL, std::nullopt);
}

// --- Journal writes --------------------------------------------------------------------

TEST_F(MeetingTranscriptStorageTest, writesAJournalOnlyUnderTheNewestGeneration) {
    const std::int64_t older = store.nextPathGeneration(folder);
    const std::int64_t newer = store.nextPathGeneration(folder);
    EXPECT_EQ(newer, older + 1);
    EXPECT_FALSE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::preparing), folder, older));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(u"session.json"_s)));
    EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::recording), folder, newer));
    // Another spelling of the same folder shares its generations...
    const std::int64_t viaDot = store.nextPathGeneration(folder + u"/./"_s);
    EXPECT_FALSE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, newer));
    EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, viaDot));
    EXPECT_EQ(readMeetingSessionJournal(folder, ops).lifecycle, Journal::Lifecycle::stopping);
    // ...a path through a link does not.
    ASSERT_TRUE(QFile::link(folder, root.file(u"alias"_s)));
    const std::int64_t viaLink = store.nextPathGeneration(root.file(u"alias"_s));
    EXPECT_EQ(viaLink, 1);
    EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, viaDot));
    // An outright write takes a generation of its own: a token taken before it is stale.
    const std::int64_t checkpoint = store.nextPathGeneration(folder);
    store.writeSessionJournal(journalFor(session, Journal::Lifecycle::mediaFinalized), folder);
    EXPECT_FALSE(
        store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::recording), folder, checkpoint));
    EXPECT_EQ(readMeetingSessionJournal(folder, ops).lifecycle, Journal::Lifecycle::mediaFinalized);
}

// Each step of a journal write failing, and dying after each: the old
// journal whole, the token unchanged, the lock released.
TEST_F(MeetingTranscriptStorageTest, aFailedOrKilledJournalWriteKeepsTheOldFileAndItsToken) {
    struct Case {
        const char* name;
        FileOps::Op op;
        int skip;
        bool crash;
        Journal::Lifecycle onDisk;
    };
    const Case cases[] = {
        {"write fails", FileOps::Op::write, 0, false, Journal::Lifecycle::recording},
        {"file sync fails", FileOps::Op::fsync, 0, false, Journal::Lifecycle::recording},
        {"rename fails", FileOps::Op::rename, 0, false, Journal::Lifecycle::recording},
        {"killed after write", FileOps::Op::write, 0, true, Journal::Lifecycle::recording},
        {"killed after rename", FileOps::Op::rename, 0, true, Journal::Lifecycle::stopping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.writeSessionJournal(journalFor(session, Journal::Lifecycle::recording), folder);
        const std::int64_t token = store.nextPathGeneration(folder);
        if (c.crash) {
            ops.crashAfter(c.op, c.skip);
            EXPECT_THROW(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder,
                                                              token),
                         SimulatedCrash);
        } else {
            ops.failNext(c.op, EIO, c.skip);
            EXPECT_THROW(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder,
                                                              token),
                         MeetingStoreError);
        }
        ops.clearFaults();
        EXPECT_EQ(readMeetingSessionJournal(folder, ops).lifecycle, c.onDisk);
        // The same token still writes: the failure neither took nor spent one.
        EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::needsAttention),
                                                         folder, token));
        EXPECT_EQ(readMeetingSessionJournal(folder, ops).lifecycle, Journal::Lifecycle::needsAttention);
    }
    ops.failNext(FileOps::Op::fsync, EIO, 1);
    // The folder sync after the rename: written.
    EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder,
                                                     store.nextPathGeneration(folder)));
}

namespace {

// The real file calls, recording the "lastError" of every journal that is
// renamed into place: the order in which journal writes landed.
class LandingJournals final : public ForwardingFileOps {
public:
    std::vector<qint64> landed() const {
        std::lock_guard lock(m_lock);
        return m_landed;
    }
    int rename(const char* from, const char* to) override {
        if (QByteArray(to).endsWith("/session.json")) {
            const qint64 token = Journal::decoded(readFileBytes(QFile::decodeName(from))).lastError->toLongLong();
            std::lock_guard lock(m_lock);
            m_landed.push_back(token);
        }
        return ForwardingFileOps::rename(from, to);
    }

private:
    mutable std::mutex m_lock;
    std::vector<qint64> m_landed;
};

} // namespace

// Two writers take tokens and write in turn, as the GUI thread and a
// background checkpoint do: whatever the interleaving, every write that
// lands carries a newer token than the one before it.
TEST(MeetingTranscriptStorageThreads, aStaleTokenNeverLandsOverANewerJournal) {
    TempDir root;
    LandingJournals files;
    MeetingPathGenerations generations;
    MeetingTranscriptStorage store(meetingStoreOverFolder(root.path(), files, &generations));
    const QString folder = root.file(u"session"_s);
    const QUuid session = QUuid::createUuid();
    std::atomic<int> written = 0;
    std::atomic<int> refused = 0;
    const auto writer = [&](bool yieldBetween) {
        for (int i = 0; i < 150; ++i) {
            const std::int64_t token = store.nextPathGeneration(folder);
            if (yieldBetween)
                std::this_thread::yield();
            Journal journal = journalFor(session);
            journal.lastError = QString::number(token);
            (store.performIfCurrentPathGeneration(journal, folder, token) ? written : refused)++;
        }
    };
    std::thread background(writer, true);
    writer(false);
    background.join();
    const std::vector<qint64> landed = files.landed();
    EXPECT_EQ(qsizetype(landed.size()), written.load());
    EXPECT_EQ(written + refused, 300);
    for (size_t i = 1; i < landed.size(); ++i)
        EXPECT_LT(landed[i - 1], landed[i]) << "write " << i;
    // The newest token of all can never be stale, so it is what is on disk.
    EXPECT_EQ(landed.back(), 300);
    EXPECT_EQ(readMeetingSessionJournal(folder, files).lastError, u"300"_s);
}

// --- The pending microphone track ----------------------------------------------------

TEST_F(MeetingTranscriptStorageTest, liftsTheQuarantineBeforeReattachingWhenTheWriterCloses) {
    writeCommittedJournalWithOpenMicrophone(store, session, folder);
    writeFileBytes(QDir(folder).filePath(u"mic.wav"_s), WavWriter{}.bytes(16000));
    store.insertWriterPendingSession(session);
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::stillQuarantined);

    LogCapture log;
    QObject context;
    auto completion = std::make_shared<MeetingMicrophoneWriterCompletion>();
    quarantinePendingMicrophoneWriter({session, folder, completion}, store, context);
    const QString sessionText = session.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] mic.wav writer still open after Stop — session "_s + sessionText +
                             u" quarantined until it closes"_s));
    std::thread writer([&] { completion->markClosed(); });
    writer.join();
    const QString lifted = u"[MeetingCoordinator] mic.wav writer closed for "_s + sessionText +
                           u"; quarantine lifted, re-attach=reattached"_s;
    EXPECT_TRUE(spinUntil([&] { return log.contains(lifted); }));
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] mic.wav writer closed for "_s), 1);
    EXPECT_FALSE(store.isWriterPendingSession(session));
    EXPECT_TRUE(log.contains(u"[MeetingStorage] Re-attached pending mic track for "_s + sessionText));
    const Journal reattached = readMeetingSessionJournal(folder, ops);
    EXPECT_EQ(reattached.microphoneTrack->state, Journal::TrackState::valid);
    EXPECT_EQ(reattached.microphoneTrack->duration, 1.0);
    // A track that never had a receipt gets one made from its file alone.
    ASSERT_TRUE(reattached.microphoneTrack->captureReceipt.has_value());
    EXPECT_EQ(reattached.microphoneTrack->captureReceipt->coverage, MeetingTrackCoverage::legacyUnknown);
    EXPECT_EQ(reattached.microphoneTrack->captureReceipt->file->writerState, MeetingTrackWriterState::interrupted);
    EXPECT_EQ(reattached.microphoneTrack->captureReceipt->file->decodedSampleFrameCount, 16000);
    // Once valid it is no longer pending.
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::notPending);
}

TEST_F(MeetingTranscriptStorageTest, aStillCapturingSessionStaysQuarantinedAndAClosedWriterLiftsAtOnce) {
    writeCommittedJournalWithOpenMicrophone(store, session, folder);
    store.insertActiveCaptureSession(session);
    store.insertWriterPendingSession(session);

    LogCapture log;
    QObject context;
    auto completion = std::make_shared<MeetingMicrophoneWriterCompletion>();
    completion->markClosed();
    quarantinePendingMicrophoneWriter({session, folder, completion}, store, context);
    // Never inside the call that registered it.
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] mic.wav writer closed for "_s), 0);
    EXPECT_TRUE(spinUntil([&] { return log.countStartingWith(u"[MeetingCoordinator] mic.wav writer closed for "_s) > 0; }));
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] mic.wav writer closed for "_s), 1);
    EXPECT_TRUE(log.lines().last().endsWith(u"re-attach=stillQuarantined"_s));
    EXPECT_FALSE(store.isWriterPendingSession(session));
    EXPECT_EQ(readMeetingSessionJournal(folder, ops).microphoneTrack->state, Journal::TrackState::writing);
}

TEST_F(MeetingTranscriptStorageTest, reattachesAnUnreadableTrackAsInvalidAndLeavesOthersAlone) {
    Journal journal = writeCommittedJournalWithOpenMicrophone(store, session, folder);
    writeFileBytes(QDir(folder).filePath(u"mic.wav"_s), "not audio");
    LogCapture log;
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::unreadable);
    EXPECT_EQ(readMeetingSessionJournal(folder, ops).microphoneTrack->state, Journal::TrackState::invalid);
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Pending mic track for "_s +
                                       session.toString(QUuid::WithoutBraces).toUpper() +
                                       u" closed unreadable — recorded as invalid"_s});

    // No file at all is missing, not invalid.
    const QUuid absentSession = QUuid::createUuid();
    const QString absentFolder = *store.createSessionFolder(u"Zoom - absent"_s, kStart, absentSession);
    writeCommittedJournalWithOpenMicrophone(store, absentSession, absentFolder);
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(absentFolder), Reattach::unreadable);
    EXPECT_EQ(readMeetingSessionJournal(absentFolder, ops).microphoneTrack->state, Journal::TrackState::missing);

    journal.lifecycle = Journal::Lifecycle::needsAttention;
    store.writeSessionJournal(journal, folder);
    EXPECT_EQ(liftMicrophoneWriterQuarantine(store, session, folder), Reattach::notPending);
    EXPECT_EQ(liftMicrophoneWriterQuarantine(store, session, root.file(u"nowhere"_s)), Reattach::notPending);
}
