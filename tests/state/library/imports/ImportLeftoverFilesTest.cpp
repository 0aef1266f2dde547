/*
 * Checks what happens to files that imports leave behind: the fingerprint of a staged file, moving
 * a partial copy to quarantine, sweeping derivatives whose note is gone, and removing old residue.
 * Each test lays out files in the Imported or quarantine folder, calls one function with the
 * fixture's file operations and clock, and then looks at the files, the freed bytes and the log.
 * The sweep depends on the references it is given, while the residue cleanup goes by age and, in
 * the Imported folder, by name. Links that lead out of the library recur throughout, since nothing
 * beyond them may be touched.
 */
#include "state/library/imports/ImportLeftoverFiles.h"

#include "core/StoredJson.h"
#include "ImportLibraryFixture.h"
#include "state/library/LibraryMediaReferences.h"
#include "state/library/imports/StagedAudioReceiptError.h"
#include "support/PrintTo.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ImportLeftoverFilesTest : public ImportLibraryTest {
protected:
    QString imported(const QString& name) const { return importedFolder() + u'/' + name; }
    QString quarantined(const QString& name) const { return quarantineFolder() + u'/' + name; }
    // A folder outside the library whose files must survive everything.
    QString outside(const QString& name) const { return fixture.root.path() + u"/outside/"_s + name; }

    // Returns the bytes freed. Without a cutoff, age plays no part and the references alone
    // decide.
    qint64 sweep(const ReferencedMedia& referenced, std::optional<double> cutoff = std::nullopt) {
        return sweepOrphanedVideoDerivatives(importedFolder(), referenced, cutoff, fixture.fileOps, fixture.home);
    }
    // Passes the current time, not a cutoff, so the function applies the age limit itself.
    qint64 removeResidue() {
        return removeStaleImportResidue(importedFolder(), fixture.clock.nowSeconds(), fixture.fileOps,
                                        fixture.home);
    }
    OwnedAudioImportReceipt receiptOf(const QString& path) {
        return makeStagedAudioReceipt(path, fixture.clock.nowSeconds(), fixture.fileOps, fixture.home);
    }
    // Turns the thrown error into a value that a test can examine. If nothing is thrown, the
    // failure is recorded first and the returned error only gives the function something to
    // return.
    StagedAudioReceiptError receiptError(const QString& path) {
        try {
            receiptOf(path);
        } catch (const StagedAudioReceiptError& error) {
            return error;
        }
        ADD_FAILURE() << "no error for " << path.toStdString();
        return StagedAudioReceiptError::notRegularFile();
    }
    // Makes the parent folder but not the target. As in any helper, a failed ASSERT here ends the
    // helper and not the test.
    static void link(const QString& target, const QString& at) {
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }
};

} // namespace

// Reads of 1 MiB: a file of 2.5 MiB takes three reads and the empty one.
TEST_F(ImportLeftoverFilesTest, fingerprintsTheStagedFileInReadsOfOneMebibyte) {
    // 5 × 512 KiB is 2,621,440 bytes, which ends in the middle of a read. The pattern repeats
    // every 251 bytes, which does not divide one mebibyte, so a block that was skipped, repeated
    // or swapped would change the digest.
    QByteArray bytes(5 * 512 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    const QString path = imported(u"audio-import-1.m4a"_s);
    writeFile(path, bytes);

    const OwnedAudioImportReceipt receipt = receiptOf(path);

    OwnedAudioImportReceipt expected;
    expected.filename = u"audio-import-1.m4a"_s;
    expected.byteCount = quint64(bytes.size());
    expected.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    expected.stagedAt = fixture.clock.nowSeconds();
    // Compares whole receipts, so the stored name must be the bare filename and not the path, and
    // the time must come from the fake clock.
    EXPECT_EQ(receipt, expected);
    EXPECT_EQ(fixture.fileOps.count(FileOps::Op::read), 4);
}

// The import tells its own staged file from another one by name, size and
// digest: one changed byte keeps the size and changes the digest.
TEST_F(ImportLeftoverFilesTest, aChangedByteChangesTheDigestButNotTheSize) {
    const QString path = imported(u"audio-import-2.wav"_s);
    writeFile(path, QByteArray(4096, 'a'));
    const OwnedAudioImportReceipt before = receiptOf(path);
    QByteArray changed(4096, 'a');
    changed[100] = 'b';
    writeFile(path, changed);
    const OwnedAudioImportReceipt after = receiptOf(path);

    EXPECT_EQ(after.byteCount, before.byteCount);
    EXPECT_NE(after.sha256, before.sha256);
    // SHA-256 has 32 bytes, written as 64 hexadecimal digits. Lower case matters because digests
    // are compared as text.
    EXPECT_EQ(after.sha256.size(), 64);
    EXPECT_EQ(after.sha256, after.sha256.toLower());
}

TEST_F(ImportLeftoverFilesTest, refusesAnythingButANonEmptyRegularFile) {
    writeFile(imported(u"empty.m4a"_s), {});
    QDir().mkpath(imported(u"folder.m4a"_s));
    writeFile(imported(u"good.m4a"_s), "audio");
    // The link points to a file that would be accepted under its own name, so the refusal is due
    // to the link alone.
    link(imported(u"good.m4a"_s), imported(u"link.m4a"_s));

    for (const QString& name : {u"empty.m4a"_s, u"folder.m4a"_s, u"link.m4a"_s}) {
        SCOPED_TRACE(name.toStdString());
        const StagedAudioReceiptError error = receiptError(imported(name));
        EXPECT_EQ(error.kind(), StagedAudioReceiptError::Kind::notRegularFile);
        // All three causes give the same domain, code and text, so a caller cannot tell an empty
        // file from a folder or a link.
        EXPECT_EQ(error.domain(), u"Murmurscribe.AudioImport"_s);
        EXPECT_EQ(error.errorCode(), 4);
        EXPECT_EQ(error.userText(), u"The staged audio is not a readable regular file"_s);
    }
}

// A file that is absent or cannot be read is a different kind of error from one of the wrong type,
// and it carries the system's error number along.
TEST_F(ImportLeftoverFilesTest, passesFileErrorsOn) {
    const StagedAudioReceiptError missing = receiptError(imported(u"gone.m4a"_s));
    EXPECT_EQ(missing.kind(), StagedAudioReceiptError::Kind::fileError);
    ASSERT_TRUE(missing.failure().has_value());
    EXPECT_EQ(missing.failure()->errorNumber, ENOENT);

    writeFile(imported(u"unreadable.m4a"_s), "audio");
    // The file opens normally and only the read fails, so this goes through the path where a
    // descriptor is already open.
    fixture.fileOps.failNext(FileOps::Op::read, EIO);
    const StagedAudioReceiptError unreadable = receiptError(imported(u"unreadable.m4a"_s));
    EXPECT_EQ(unreadable.kind(), StagedAudioReceiptError::Kind::fileError);
    ASSERT_TRUE(unreadable.failure().has_value());
    EXPECT_EQ(unreadable.failure()->errorNumber, EIO);
    // Equal counts show that the descriptor is closed on the error path too.
    EXPECT_EQ(fixture.fileOps.count(FileOps::Op::open), fixture.fileOps.count(FileOps::Op::close));
}

TEST_F(ImportLeftoverFilesTest, quarantineMovesThePartialCopyAside) {
    const QUuid importID = QUuid::createUuid();
    const QString partial = imported(u".audio-import-"_s + StoredJson::uuidFileNameText(importID) + u".partial"_s);
    writeFile(partial, "half a copy");

    quarantinePartialAudioImport(importID, importedFolder(), fixture.fileOps, fixture.home);

    EXPECT_FALSE(exists(partial));
    // Hidden files are listed as well, so a copy that had kept its leading dot would be seen.
    const QStringList moved = QDir(quarantineFolder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(moved.size(), 1);
    const QString name = moved.first();
    ASSERT_TRUE(name.startsWith(StoredJson::uuidFileNameText(importID) + u'-')) << name.toStdString();
    ASSERT_TRUE(name.endsWith(u".partial"_s));
    // The name is the import's id with 36 characters, a dash, a second id with 36 characters and
    // the ending. The second id therefore starts at position 37, and being new each time it keeps
    // two copies of the same import apart.
    const QString fresh = name.mid(37, 36);
    EXPECT_FALSE(QUuid::fromString(fresh).isNull());
    EXPECT_EQ(fresh, fresh.toUpper());
    EXPECT_EQ(readFile(quarantined(name)), QByteArray("half a copy"));
}

// Having nothing to move is the normal case: no folder is created and nothing is logged.
TEST_F(ImportLeftoverFilesTest, quarantineWithoutAPartialCopyDoesNothing) {
    quarantinePartialAudioImport(QUuid::createUuid(), importedFolder(), fixture.fileOps, fixture.home);

    EXPECT_FALSE(exists(quarantineFolder()));
    EXPECT_TRUE(ownLines().isEmpty());
}

// A failed move, or a quarantine folder that leads out of the library,
// leaves the partial copy where it was.
TEST_F(ImportLeftoverFilesTest, quarantineThatCannotMoveLeavesThePartialCopy) {
    const QUuid importID = QUuid::createUuid();
    const QString partial = imported(u".audio-import-"_s + StoredJson::uuidFileNameText(importID) + u".partial"_s);
    writeFile(partial, "half a copy");

    // First failure: the move itself is refused. The log must name the operation and the error,
    // and the copy stays.
    fixture.fileOps.failNext(FileOps::Op::renameNoReplace, EACCES);
    quarantinePartialAudioImport(importID, importedFolder(), fixture.fileOps, fixture.home);
    EXPECT_TRUE(exists(partial));
    ASSERT_EQ(ownLines().size(), 1);
    EXPECT_TRUE(ownLines().first().startsWith(u"Audio import partial quarantine failed: rename "_s));
    EXPECT_TRUE(ownLines().first().endsWith(u"EACCES"_s));

    // The first attempt may already have made the folder, and a link cannot be created at a path
    // that is taken.
    QDir(quarantineFolder()).removeRecursively();
    QDir().mkpath(outside(QString()));
    // With an empty name the helper gives the outside folder itself, so the quarantine folder now
    // leads out of the library.
    link(outside(QString()), quarantineFolder());
    quarantinePartialAudioImport(importID, importedFolder(), fixture.fileOps, fixture.home);
    EXPECT_TRUE(exists(partial));
    // Hidden entries count here too, since the partial copy has a name that begins with a dot.
    EXPECT_TRUE(QDir(outside(QString())).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(log.countStartingWith(u"Audio import partial quarantine failed: "_s), 2);
}

TEST_F(ImportLeftoverFilesTest, sweepRemovesOnlyDerivativesOfNotesThatAreGone) {
    const QUuid gone = QUuid::createUuid();
    const QUuid goneToo = QUuid::createUuid();
    const QUuid known = QUuid::createUuid();
    const QUuid byPath = QUuid::createUuid();
    struct Case {
        QString name;
        bool removed;
    };
    // To be removed, a name must consist of a known prefix, a bare id and the extension that goes
    // with that prefix; the extension may be in upper case. A .jpg after the audio prefix, braces
    // around the id, a leading dot or an ordinary word in place of the id all keep the file.
    const Case cases[] = {
        {u"extracted_audio_"_s + StoredJson::uuidText(gone) + u".m4a"_s, true},
        {u"video_thumbnail_"_s + StoredJson::uuidText(gone) + u".jpg"_s, true},
        {u"extracted_audio_"_s + StoredJson::uuidFileNameText(goneToo) + u".M4A"_s, true},
        // The note still exists, whatever audio path it stores now.
        {u"extracted_audio_"_s + StoredJson::uuidText(known) + u".m4a"_s, false},
        {u"extracted_audio_"_s + StoredJson::uuidText(byPath) + u".m4a"_s, false},
        {u"extracted_audio_"_s + StoredJson::uuidText(gone) + u".jpg"_s, false},
        {u"video_thumbnail_"_s + StoredJson::uuidText(gone) + u".m4a"_s, false},
        {u"video_thumbnail_holiday.jpg"_s, false},
        {u"video_thumbnail_{"_s + StoredJson::uuidText(gone) + u"}.jpg"_s, false},
        {u".extracted_audio_"_s + StoredJson::uuidText(gone) + u".m4a"_s, false},
        {u"output_"_s + StoredJson::uuidText(gone) + u".m4a"_s, false},
    };
    qint64 expectedFreed = 0;
    for (const Case& c : cases) {
        const QByteArray bytes(int(100 + c.name.size()), 'x');
        writeFile(imported(c.name), bytes);
        expectedFreed += c.removed ? bytes.size() : 0;
    }
    ReferencedMedia referenced;
    // Either reference is enough to keep a file: the id of a note that exists, or a path that a
    // note stores.
    referenced.messageIDs = {known};
    referenced.paths = {imported(u"extracted_audio_"_s + StoredJson::uuidText(byPath) + u".m4a"_s)};

    EXPECT_EQ(sweep(referenced), expectedFreed);
    for (const Case& c : cases)
        EXPECT_EQ(exists(imported(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_EQ(ownLines(), QStringList{u"Removed 3 orphaned video derivative file(s)"_s});

    log.clear();
    EXPECT_EQ(sweep(referenced), 0) << "a second sweep finds nothing more";
    EXPECT_TRUE(ownLines().isEmpty());
}

// Stored paths may spell the library differently from the folder being swept. A match on the
// filename alone, without regard to case, therefore keeps the file.
TEST_F(ImportLeftoverFilesTest, sweepKeepsADerivativeThatANoteNamesInAnotherFolder) {
    const QUuid gone = QUuid::createUuid();
    const QUuid alsoKept = QUuid::createUuid();
    writeFile(imported(u"extracted_audio_"_s + StoredJson::uuidText(gone) + u".m4a"_s), "audio");
    writeFile(imported(u"video_thumbnail_"_s + StoredJson::uuidText(alsoKept) + u".jpg"_s), "picture");
    ReferencedMedia referenced;
    // The first path differs in folder and case and can match by filename only. The second is the
    // exact path, so the log counts one of each.
    referenced.paths = {u"/Volumes/Old/Murmurscribe/Audio/Imported/EXTRACTED_AUDIO_"_s + StoredJson::uuidText(gone) + u".M4A"_s,
                        imported(u"video_thumbnail_"_s + StoredJson::uuidText(alsoKept) + u".jpg"_s)};

    EXPECT_EQ(sweep(referenced), 0);
    EXPECT_TRUE(exists(imported(u"extracted_audio_"_s + StoredJson::uuidText(gone) + u".m4a"_s)));
    EXPECT_EQ(ownLines(), QStringList{u"Video derivative sweep kept 1 file(s) by filename (1 by path): stored note "
                                       u"paths spell this library differently"_s});
}

// With no references at all, each derivative would look like an orphan. The sweep therefore stops
// before its first file operation.
TEST_F(ImportLeftoverFilesTest, sweepWithoutNotesOrQuarantinedRowsTouchesNothing) {
    const QString orphan = imported(u"extracted_audio_"_s + StoredJson::uuidText(QUuid::createUuid()) + u".m4a"_s);
    writeFile(orphan, "audio");
    const size_t callsBefore = fixture.fileOps.calls().size();

    EXPECT_EQ(sweep(ReferencedMedia{}), 0);
    EXPECT_TRUE(exists(orphan));
    EXPECT_EQ(fixture.fileOps.calls().size(), callsBefore) << "the folder is not even looked at";
}

TEST_F(ImportLeftoverFilesTest, sweepWithACutoffRemovesOnlyOlderDerivatives) {
    const QString older = imported(u"extracted_audio_"_s + StoredJson::uuidText(QUuid::createUuid()) + u".m4a"_s);
    const QString younger = imported(u"video_thumbnail_"_s + StoredJson::uuidText(QUuid::createUuid()) + u".jpg"_s);
    writeFile(older, "old audio");
    writeFile(younger, "new picture");
    setAge(older, kStaleImportResidueAgeSeconds + 60);
    setAge(younger, kStaleImportResidueAgeSeconds - 60);
    ReferencedMedia referenced;
    // This id belongs to none of the files. It is there because an empty set of references would
    // stop the sweep at once.
    referenced.messageIDs = {QUuid::createUuid()};

    // Only the older file counts, and its content "old audio" is 9 bytes long.
    EXPECT_EQ(sweep(referenced, fixture.clock.nowSeconds() - kStaleImportResidueAgeSeconds), 9);
    EXPECT_FALSE(exists(older));
    EXPECT_TRUE(exists(younger));
}

TEST_F(ImportLeftoverFilesTest, sweepLogsARemovalThatFailsAndGoesOn) {
    const QString first = imported(u"extracted_audio_"_s + StoredJson::uuidText(QUuid::createUuid()) + u".m4a"_s);
    const QString second = imported(u"video_thumbnail_"_s + StoredJson::uuidText(QUuid::createUuid()) + u".jpg"_s);
    writeFile(first, "a");
    writeFile(second, "b");
    ReferencedMedia referenced;
    referenced.messageIDs = {QUuid::createUuid()};

    // The failure hits the first removal, so the test relies on the extracted audio being handled
    // before the thumbnail. The freed total is then the single byte of the second file.
    fixture.fileOps.failNext(FileOps::Op::unlinkat, EACCES);
    EXPECT_EQ(sweep(referenced), 1);
    EXPECT_TRUE(exists(first));
    EXPECT_FALSE(exists(second));
    const QStringList lines = ownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(u"Could not remove orphaned video derivative "_s + QFileInfo(first).fileName() +
                                    u": unlinkat "_s));
    EXPECT_TRUE(lines[0].endsWith(u"EACCES"_s));
    EXPECT_EQ(lines[1], u"Removed 1 orphaned video derivative file(s)"_s);
}

// Neither a link named like a derivative nor an Imported folder that is a
// link ever leads the sweep to a file outside the library.
TEST_F(ImportLeftoverFilesTest, sweepNeverFollowsASymbolicLink) {
    // The link has the name of an orphan and no note refers to it, so only its being a link can
    // protect it and its target.
    const QString target = outside(u"keep.m4a"_s);
    writeFile(target, "not ours");
    const QString linked = imported(u"extracted_audio_"_s + StoredJson::uuidText(QUuid::createUuid()) + u".m4a"_s);
    link(target, linked);
    ReferencedMedia referenced;
    referenced.messageIDs = {QUuid::createUuid()};

    EXPECT_EQ(sweep(referenced), 0);
    EXPECT_TRUE(exists(linked));
    EXPECT_EQ(readFile(target), QByteArray("not ours"));

    // Second half: the file is an ordinary one with an orphan's name, but the Imported folder
    // itself now leads to it.
    const QString elsewhere = outside(u"extracted_audio_"_s + StoredJson::uuidText(QUuid::createUuid()) + u".m4a"_s);
    writeFile(elsewhere, "not ours either");
    QDir(importedFolder()).removeRecursively();
    link(outside(QString()), importedFolder());
    EXPECT_EQ(sweep(referenced), 0);
    EXPECT_TRUE(exists(elsewhere));
}

TEST_F(ImportLeftoverFilesTest, residueOlderThanADayIsRemovedAndTheRestKept) {
    const QUuid id = QUuid::createUuid();
    struct Case {
        bool inQuarantine;
        QString name;
        double age;
        bool removed;
    };
    const double day = kStaleImportResidueAgeSeconds;
    // In the Imported folder both the name and the age must fit: a finished .m4a or a stranger's
    // .partial stays however old it is. In quarantine the name does not matter and age alone
    // decides.
    const Case cases[] = {
        {false, u".audio-import-"_s + StoredJson::uuidFileNameText(id) + u".partial"_s, day + 60, true},
        {false, u".audio-import-"_s + StoredJson::uuidFileNameText(QUuid::createUuid()) + u".partial"_s, day - 60, false},
        {false, u"extracted_audio_"_s + StoredJson::uuidText(id) + u".partial-"_s + StoredJson::uuidText(QUuid::createUuid()) + u".m4a"_s,
         day + 3600, true},
        {false, u"extracted_audio_"_s + StoredJson::uuidText(id) + u".m4a"_s, day + 3600, false},
        {false, u"holiday.partial"_s, day + 3600, false},
        {false, u".audio-import-"_s + StoredJson::uuidFileNameText(id) + u".m4a"_s, day + 3600, false},
        {true, u"anything at all.bin"_s, day + 3600, true},
        {true, StoredJson::uuidFileNameText(id) + u'-' + StoredJson::uuidText(QUuid::createUuid()) + u".partial"_s, day + 60, true},
        {true, u"young.partial"_s, day - 3600, false},
    };
    qint64 expectedFreed = 0;
    for (const Case& c : cases) {
        const QString path = c.inQuarantine ? quarantined(c.name) : imported(c.name);
        const QByteArray bytes(int(10 + c.name.size()), 'r');
        writeFile(path, bytes);
        // The age is set after writing, because writing would renew the file's time.
        setAge(path, c.age);
        expectedFreed += c.removed ? bytes.size() : 0;
    }

    EXPECT_EQ(removeResidue(), expectedFreed);
    for (const Case& c : cases)
        EXPECT_EQ(exists(c.inQuarantine ? quarantined(c.name) : imported(c.name)), !c.removed)
            << c.name.toStdString();
    EXPECT_EQ(removeResidue(), 0) << "a second run finds nothing more";
}

// The stale copy in the Imported folder is still removed, here the 5 bytes of "stale", and the
// absent folder is not reported as a failure.
TEST_F(ImportLeftoverFilesTest, residueCleanupWorksWithoutAQuarantineFolder) {
    const QString partial = imported(u".audio-import-"_s + StoredJson::uuidFileNameText(QUuid::createUuid()) + u".partial"_s);
    writeFile(partial, "stale");
    setAge(partial, kStaleImportResidueAgeSeconds + 60);

    EXPECT_EQ(removeResidue(), 5);
    EXPECT_FALSE(exists(partial));
    EXPECT_TRUE(ownLines().isEmpty());
}

TEST_F(ImportLeftoverFilesTest, residueCleanupNeverRemovesThroughASymbolicLink) {
    const QString target = outside(u"keep.bin"_s);
    writeFile(target, "not ours");
    // Three times the age limit, so being too young cannot be what saves the target.
    setAge(target, kStaleImportResidueAgeSeconds * 3);
    const QString linked = imported(u".audio-import-"_s + StoredJson::uuidFileNameText(QUuid::createUuid()) + u".partial"_s);
    link(target, linked);
    setAge(linked, kStaleImportResidueAgeSeconds * 3);
    // The quarantine folder takes any name, so a linked one would reach everything it points to.
    link(outside(QString()), quarantineFolder());

    EXPECT_EQ(removeResidue(), 0);
    EXPECT_TRUE(exists(linked));
    EXPECT_EQ(readFile(target), QByteArray("not ours"));
    // Not one removal was attempted, which is stronger than finding the files still there.
    EXPECT_EQ(fixture.fileOps.count(FileOps::Op::unlinkat), 0);
}
