/*
 * Exercises the on-disk side of a resumable download in temporary folders: path naming, the
 * receipt's JSON, the choice of bytes to reuse, and the transaction's prepare, write, promote and
 * discard steps. The fixture supplies an artifact and a receipt that matches it; tests then change
 * a field or plant files and links, and look at what is kept, refused or deleted. The code under
 * test works through FaultInjectingFileOps, which counts calls and can fail the next one of a kind
 * with a chosen errno, while the tests' own setup uses Qt directly and so leaves those counts
 * alone.
 */
#include "models/transfer/TransferTransaction.h"

#include "core/DurableWriteError.h"
#include "core/PosixError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// The size the artifact expects. The reuse cases step one byte to each side of it, to 9 and 11, to
// reach the size checks.
constexpr qint64 kPayloadBytes = 10;
// Parts made of filler bytes are still accepted for reuse, so in these tests the digest matters as
// a field of the receipt, not as a check on the payload.
const QString kDigest = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s;

// The ASSERT macros return from this helper alone: after a failure here the calling test is marked
// failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so comparing with non-empty text also catches a
// missing file.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks at the link itself, whereas QFileInfo::exists follows it and reports a dangling link as
// absent.
bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

class TransferTransactionTest : public ::testing::Test {
protected:
    // Nothing creates this path up front, so a test that plants a link at or below it without an
    // earlier prepareStorage has to make the parents first.
    QString root() const { return dir.path() + u"/share/Models/.downloads"_s; }

    // Artifacts that differ in version alone share the identifier folder and lie side by side in
    // it.
    ResumableModelDownloadArtifact artifact(const QString& version = u"v1"_s) const {
        return {u"VirevidSmall-q8_0"_s, version, QUrl(u"https://models.example/VirevidSmall-q8_0.zip"_s),
                kPayloadBytes, kDigest, root()};
    }

    // Belongs to version v1 and has an ETag but no Last-Modified. The half second in the time lets
    // a test see that fractions are stored.
    ResumableModelTransferReceipt receipt(ResumableTransferState state = ResumableTransferState::partial) const {
        ResumableModelTransferReceipt made = ResumableModelTransferReceipt::forAcceptedResponse(
            artifact(), {u"\"abc\""_s, std::nullopt}, 0, 0, std::nullopt, 1'700'000'000.5);
        made.state = state;
        return made;
    }

    // The receipt as JSON with one key changed (`change` null removes it).
    QByteArray receiptJson(const QString& key, const QJsonValue& change) const {
        // Starting from a valid receipt means that a refusal can be put down to the one changed
        // key.
        QJsonObject object = QJsonDocument::fromJson(receipt().encoded()).object();
        if (change.isNull())
            object.remove(key);
        else
            object.insert(key, change);
        return QJsonDocument(object).toJson();
    }

    TempDir dir;
    // gtest makes a new fixture for each test, so counts and armed failures do not carry over.
    FaultInjectingFileOps files;
};

} // namespace

// A component must not be empty, "." or "..", which would name the parent folder or the one above
// it, so these become "model". Dots within a longer name stay: "../../etc" gives "..-..-etc".
// Replacement goes by code point, so the emoji, two UTF-16 units long, yields a single dash, and a
// combining accent is kept as written without being composed.
TEST(TransactionPathComponent, keepsLettersMarksDigitsOfAnyScriptAndReplacesTheRest) {
    const struct {
        QString name;
        QString component;
    } cases[] = {
        {u"Qwen3 ASR/1.7B"_s, u"Qwen3-ASR-1.7B"_s},
        {u".."_s, u"model"_s},
        {u"."_s, u"model"_s},
        {QString(), u"model"_s},
        {u"Modèle-é_1"_s, u"Modèle-é_1"_s},
        {u"e\u0301"_s, u"e\u0301"_s},
        {u"モデル٣"_s, u"モデル٣"_s},
        {u"a\U0001F600b"_s, u"a-b"_s},
        {u"../../etc"_s, u"..-..-etc"_s},
        {u"/"_s, u"-"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transactionPathComponent(c.name), c.component) << c.name.toStdString();
}

// Identifier and version each go through the component rule, so the slash in "a/b" cannot add a
// folder level.
TEST_F(TransferTransactionTest, foldersAndFilesHaveTheirFixedNamesUnderTheRoot) {
    ResumableModelDownloadArtifact odd = artifact(u"a/b"_s);
    odd.identifier = u"Qwen3 ASR/1.7B"_s;
    EXPECT_EQ(odd.transactionFolder(), root() + u"/Qwen3-ASR-1.7B/a-b"_s);
    EXPECT_EQ(odd.partialFile(), root() + u"/Qwen3-ASR-1.7B/a-b/payload.part"_s);
    EXPECT_EQ(odd.downloadedFile(), root() + u"/Qwen3-ASR-1.7B/a-b/payload.download"_s);
    EXPECT_EQ(odd.receiptFile(), root() + u"/Qwen3-ASR-1.7B/a-b/transfer.json"_s);
}

TEST_F(TransferTransactionTest, receiptRoundTripsWithEveryKeyAndTheOptionalOnesLeftOut) {
    ResumableModelTransferReceipt full = receipt();
    full.validator.lastModified = u"Wed, 21 Oct 2015 07:28:00 GMT"_s;
    full.errorClass = ResumableTransferErrorClass::cancel;
    // Two different numbers, so that swapping these fields in the JSON would break the equality.
    full.offset = 7;
    full.reusedBytes = 3;
    EXPECT_EQ(ResumableModelTransferReceipt::decoded(full.encoded()), full);

    const QJsonObject object = QJsonDocument::fromJson(receipt().encoded()).object();
    EXPECT_FALSE(object.contains(u"errorClass"));
    EXPECT_FALSE(object.value(u"validator").toObject().contains(u"lastModified"));
    // Upper-casing leaves the text unchanged only when it holds no lower-case letter; 36 is the
    // length of a UUID with dashes and without braces.
    EXPECT_EQ(object.value(u"operationID").toString(), object.value(u"operationID").toString().toUpper());
    EXPECT_EQ(object.value(u"operationID").toString().size(), 36);
    // The stored time is the given one less 978'307'200 seconds, so 1'700'000'000.5 is written as
    // 721'692'800.5.
    EXPECT_DOUBLE_EQ(object.value(u"updatedAt").toDouble(), 1'700'000'000.5 - 978'307'200.0);
}

// Decoding judges presence and type, not whether the receipt is usable: schema 2 decodes here and
// is turned down later by matches(). Unknown keys are ignored, but an unknown state or error class
// fails the whole receipt, as does an offset that is not a whole number.
TEST_F(TransferTransactionTest, receiptDecodingNeedsEveryRequiredKeyOfItsType) {
    const struct {
        const char* label;
        QString key;
        QJsonValue change;
        bool decodes;
    } cases[] = {
        {"no errorClass", u"errorClass"_s, QJsonValue(), true},
        {"no offset", u"offset"_s, QJsonValue(), false},
        {"no validator", u"validator"_s, QJsonValue(), false},
        {"no updatedAt", u"updatedAt"_s, QJsonValue(), false},
        {"no operationID", u"operationID"_s, QJsonValue(), false},
        {"operationID not a UUID", u"operationID"_s, u"operation"_s, false},
        {"offset a text", u"offset"_s, u"7"_s, false},
        {"offset with a fraction", u"offset"_s, 7.5, false},
        {"unknown state", u"state"_s, u"complete"_s, false},
        {"unknown errorClass", u"errorClass"_s, u"disk"_s, false},
        {"unknown key", u"resumeData"_s, u"x"_s, true},
        {"schema 2", u"schemaVersion"_s, 2, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResumableModelTransferReceipt::decoded(receiptJson(c.key, c.change)).has_value(), c.decodes)
            << c.label;
    // Cut-off JSON and a valid document that is not an object both give an empty optional instead
    // of an exception.
    EXPECT_FALSE(ResumableModelTransferReceipt::decoded("{\"schemaVersion\":1").has_value());
    EXPECT_FALSE(ResumableModelTransferReceipt::decoded("[]").has_value());
}

TEST_F(TransferTransactionTest, receiptMatchesItsArtifactOnlyWithSchemaOneAndDigestOfAnyCase) {
    ResumableModelTransferReceipt upper = receipt();
    upper.expectedSHA256 = kDigest.toUpper();
    EXPECT_TRUE(upper.matches(artifact()));
    // The upper-case digest is tried on either side, since folding the case of just one side would
    // pass half of this test.
    ResumableModelDownloadArtifact upperArtifact = artifact();
    upperArtifact.expectedSHA256 = kDigest.toUpper();
    EXPECT_TRUE(receipt().matches(upperArtifact));

    ResumableModelTransferReceipt schema2 = receipt();
    schema2.schemaVersion = 2;
    EXPECT_FALSE(schema2.matches(artifact()));
    EXPECT_FALSE(receipt().matches(artifact(u"v2"_s)));
    ResumableModelDownloadArtifact otherSize = artifact();
    otherSize.expectedByteCount = kPayloadBytes + 1;
    EXPECT_FALSE(receipt().matches(otherSize));
    // The address is compared with its query: "?x" makes it another source although the path is
    // the same.
    ResumableModelDownloadArtifact otherSource = artifact();
    otherSource.sourceURL = QUrl(u"https://models.example/VirevidSmall-q8_0.zip?x"_s);
    EXPECT_FALSE(receipt().matches(otherSource));
}

// The byte count follows the part's length on disk: the same receipt gives 4 for a part of 4 bytes
// and 10 for a full one. A part counts from 1 byte up to the expected 10, while a finished
// download must have exactly 10. Whatever fails a check yields the default ResumableBytes, not an
// error.
TEST_F(TransferTransactionTest, resumableBytesReusesOnlyWhatBelongsToTheArtifact) {
    // Without an ETag or a date a range request cannot be made conditional, so the bytes on disk
    // might belong to another revision of the remote file.
    const ResumableModelRemoteValidator none;
    const ResumableModelRemoteValidator lastModifiedOnly{std::nullopt, u"Wed, 21 Oct 2015 07:28:00 GMT"_s};
    const struct {
        const char* label;
        QByteArray receiptFile;
        std::optional<qint64> partBytes;
        std::optional<qint64> downloadBytes;
        ResumableBytes expected;
    } cases[] = {
        {"no receipt", {}, 4, std::nullopt, {}},
        {"partial with an etag", receipt().encoded(), 4, std::nullopt, {4, ResumableTransferState::partial}},
        {"partial at full size", receipt().encoded(), kPayloadBytes, std::nullopt,
         {kPayloadBytes, ResumableTransferState::partial}},
        {"partial without a validator",
         [&] {
             ResumableModelTransferReceipt r = receipt();
             r.validator = none;
             return r.encoded();
         }(),
         4, std::nullopt, {}},
        {"partial with Last-Modified only",
         [&] {
             ResumableModelTransferReceipt r = receipt();
             r.validator = lastModifiedOnly;
             return r.encoded();
         }(),
         4, std::nullopt, {4, ResumableTransferState::partial}},
        {"partial, empty part", receipt().encoded(), 0, std::nullopt, {}},
        {"partial, no part", receipt().encoded(), std::nullopt, std::nullopt, {}},
        {"partial, oversized part", receipt().encoded(), kPayloadBytes + 1, std::nullopt, {}},
        {"downloaded", receipt(ResumableTransferState::downloaded).encoded(), std::nullopt, kPayloadBytes,
         {kPayloadBytes, ResumableTransferState::downloaded}},
        {"downloaded of the wrong size", receipt(ResumableTransferState::downloaded).encoded(), std::nullopt,
         kPayloadBytes - 1, {}},
        {"schema 2", receiptJson(u"schemaVersion"_s, 2), 4, std::nullopt, {}},
        {"no offset", receiptJson(u"offset"_s, QJsonValue()), 4, std::nullopt, {}},
        {"upper-case digest", receiptJson(u"expectedSHA256"_s, kDigest.toUpper()), 4, std::nullopt,
         {4, ResumableTransferState::partial}},
        {"not JSON", "transfer", 4, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const ResumableModelDownloadArtifact a = artifact();
        // The cases share one folder, so files left by the case before would change the result.
        QDir(a.transactionFolder()).removeRecursively();
        QDir().mkpath(a.transactionFolder());
        // Empty bytes mean that no receipt file is written at all, not that an empty one is.
        if (!c.receiptFile.isEmpty())
            writeBytes(a.receiptFile(), c.receiptFile);
        if (c.partBytes)
            writeBytes(a.partialFile(), QByteArray(*c.partBytes, 'p'));
        if (c.downloadBytes)
            writeBytes(a.downloadedFile(), QByteArray(*c.downloadBytes, 'd'));
        const ResumableBytes got = a.resumableBytes(files);
        EXPECT_EQ(got.bytes, c.expected.bytes) << c.label;
        EXPECT_EQ(got.state, c.expected.state) << c.label;
    }
}

TEST_F(TransferTransactionTest, resumableBytesDoesNotFollowALinkedPart) {
    const ResumableModelDownloadArtifact a = artifact();
    writeBytes(a.receiptFile(), receipt().encoded());
    // Four bytes would be resumed if this were a plain part, so the empty result comes from the
    // link and not from the size.
    writeBytes(dir.file(u"outside"_s), "1234");
    ASSERT_TRUE(QFile::link(dir.file(u"outside"_s), a.partialFile()));
    EXPECT_EQ(a.resumableBytes(files), ResumableBytes{});
}

// Preparing version B clears its neighbours in the identifier folder: A's folder goes, and so does
// the link, but a plain file stays.
TEST_F(TransferTransactionTest, preparedFolderIsExcludedFromBackupAndDropsOtherVersionsButNotPlainFiles) {
    const ResumableModelDownloadArtifact versionA = artifact(u"A"_s);
    writeBytes(versionA.partialFile(), "aaaa");
    writeBytes(versionA.identifierFolder() + u"/notes.txt"_s, "plain");
    writeBytes(dir.file(u"canary/kept"_s), "canary");
    // The link leads to a folder with a file in it, so a removal that followed the link would show
    // as a lost canary.
    ASSERT_TRUE(QFile::link(dir.file(u"canary"_s), versionA.identifierFolder() + u"/linked"_s));

    TransferTransaction transaction(files, artifact(u"B"_s));
    transaction.prepareStorage();

    EXPECT_TRUE(QFileInfo(transaction.artifact().transactionFolder()).isDir());
    EXPECT_FALSE(QFileInfo::exists(versionA.transactionFolder()));
    EXPECT_FALSE(isLink(versionA.identifierFolder() + u"/linked"_s));
    EXPECT_EQ(readBytes(versionA.identifierFolder() + u"/notes.txt"_s), "plain");
    EXPECT_EQ(readBytes(dir.file(u"canary/kept"_s)), "canary");
    // Backup tools that honour CACHEDIR.TAG recognise it by this signature at its start, so the
    // rest of the text is left open.
    EXPECT_TRUE(readBytes(transaction.artifact().transactionFolder() + u"/CACHEDIR.TAG"_s)
                    .startsWith("Signature: 8a477f597d28d172789f06886806bc55"));
}

TEST_F(TransferTransactionTest, linkedTransactionsRootFailsBeforeAnyFileIsCreated) {
    QDir().mkpath(dir.file(u"elsewhere"_s));
    // Makes just the parent, because the link itself has to take the root's name.
    QDir().mkpath(QFileInfo(root()).path());
    ASSERT_TRUE(QFile::link(dir.file(u"elsewhere"_s), root()));

    TransferTransaction transaction(files, artifact());
    try {
        transaction.prepareStorage();
        FAIL() << "a linked root was accepted";
    } catch (const TransferStorageError& error) {
        EXPECT_EQ(error.code(), u"transactions_root_is_symbolic_link"_s);
    }
    // The refusal has to come before the first mkdir or open, as either could already create
    // something in the folder behind the link.
    EXPECT_EQ(files.count(FileOps::Op::mkdir), 0);
    EXPECT_EQ(files.count(FileOps::Op::open), 0);
    EXPECT_TRUE(QDir(dir.file(u"elsewhere"_s)).isEmpty());
}

// Unlike a linked root, which is an error, links further down are removed and preparation goes on.
// The identifier folder is tried first, then the three files inside the transaction folder; the
// targets must keep their contents both times.
TEST_F(TransferTransactionTest, linkedFoldersAndFilesAreReplacedNeverFollowed) {
    const ResumableModelDownloadArtifact a = artifact();
    writeBytes(dir.file(u"outside/payload.part"_s), "outside");
    writeBytes(dir.file(u"secret"_s), "secret");
    QDir().mkpath(root());
    ASSERT_TRUE(QFile::link(dir.file(u"outside"_s), a.identifierFolder()));

    TransferTransaction first(files, a);
    first.prepareStorage();
    EXPECT_FALSE(isLink(a.identifierFolder()));
    EXPECT_TRUE(QFileInfo(a.transactionFolder()).isDir());
    EXPECT_EQ(readBytes(dir.file(u"outside/payload.part"_s)), "outside");

    // Creating a link fails if its name is taken, so this also shows that the first preparation
    // left none of the three files behind.
    for (const QString& file : {a.partialFile(), a.downloadedFile(), a.receiptFile()})
        ASSERT_TRUE(QFile::link(dir.file(u"secret"_s), file));
    TransferTransaction second(files, a);
    second.prepareStorage();
    // Both checks are needed, since exists() alone would miss a link whose target is gone.
    for (const QString& file : {a.partialFile(), a.downloadedFile(), a.receiptFile()})
        EXPECT_FALSE(QFileInfo::exists(file) || isLink(file)) << file.toStdString();
    EXPECT_EQ(readBytes(dir.file(u"secret"_s)), "secret");
}

TEST_F(TransferTransactionTest, folderCreationFailureReachesTheCaller) {
    // Arms one failure for the next mkdir; the caller must see the same errno, inside a
    // PosixError.
    files.failNext(FileOps::Op::mkdir, ENOSPC);
    TransferTransaction transaction(files, artifact());
    try {
        transaction.prepareStorage();
        FAIL() << "the failed mkdir was not reported";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOSPC);
    }
}

TEST_F(TransferTransactionTest, receiptIsWrittenAndReadBackAndNothingIsWrittenWithoutOne) {
    TransferTransaction transaction(files, artifact());
    transaction.prepareStorage();
    // Preparation opens files of its own, so the count is compared with this value and not with
    // zero.
    const int opensBefore = files.count(FileOps::Op::open);
    transaction.writeReceipt();
    EXPECT_EQ(files.count(FileOps::Op::open), opensBefore);
    EXPECT_FALSE(QFileInfo::exists(artifact().receiptFile()));

    const ResumableModelTransferReceipt written = receipt();
    transaction.setReceipt(written);
    transaction.writeReceipt();
    // A new transaction holds no receipt in memory, so an equal one must have come from the disk.
    TransferTransaction later(files, artifact());
    EXPECT_EQ(later.loadReceipt(), written);
}

// A failed write must leave the old receipt byte for byte. Truncating transfer.json and writing
// over it would lose the old receipt here.
TEST_F(TransferTransactionTest, failedReceiptWriteKeepsTheEarlierReceiptWhole) {
    TransferTransaction transaction(files, artifact());
    transaction.prepareStorage();
    transaction.setReceipt(receipt());
    transaction.writeReceipt();
    const QByteArray earlier = readBytes(artifact().receiptFile());

    // The new receipt differs from the stored one, so that unchanged bytes afterwards mean the old
    // file was kept.
    ResumableModelTransferReceipt grown = receipt();
    grown.offset = 8;
    transaction.setReceipt(grown);
    files.failNext(FileOps::Op::write, ENOSPC);
    try {
        transaction.writeReceipt();
        FAIL() << "the full disk was not reported";
    } catch (const DurableWriteError& error) {
        EXPECT_EQ(error.errorNumber(), ENOSPC);
    }
    EXPECT_EQ(readBytes(artifact().receiptFile()), earlier);
    // Hidden files are listed too, so a temporary file left by the failed write shows even if its
    // name starts with a dot.
    QStringList left = QDir(artifact().transactionFolder()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{u"CACHEDIR.TAG"_s, u"transfer.json"_s}));
}

// Loading returns a receipt that does not match and deletes nothing. The reset comes with
// closePartialFile, which drops the receipt from memory and removes the three files, but keeps the
// folder for a fresh start.
TEST_F(TransferTransactionTest, foreignReceiptIsResetLeavingTheFolder) {
    const ResumableModelDownloadArtifact a = artifact();
    TransferTransaction transaction(files, a);
    transaction.prepareStorage();
    writeBytes(a.receiptFile(), receiptJson(u"schemaVersion"_s, 2));
    writeBytes(a.partialFile(), "pppp");
    writeBytes(a.downloadedFile(), "dddd");

    // Held by reference, so it is checked before closePartialFile clears the receipt.
    const std::optional<ResumableModelTransferReceipt>& read = transaction.loadReceipt();
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->matches(a));
    transaction.closePartialFile();

    EXPECT_FALSE(transaction.receipt().has_value());
    for (const QString& file : {a.partialFile(), a.downloadedFile(), a.receiptFile()})
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(a.transactionFolder()).isDir());
    // A second reset finds nothing to delete and still succeeds.
    transaction.closePartialFile();
}

TEST_F(TransferTransactionTest, promotionReplacesAnEarlierDownloadAndAFailedMoveKeepsThePart) {
    const ResumableModelDownloadArtifact a = artifact();
    TransferTransaction transaction(files, a);
    transaction.prepareStorage();
    writeBytes(a.downloadedFile(), "old");
    writeBytes(a.partialFile(), "0123456789");
    transaction.promotePartialFile();
    EXPECT_EQ(readBytes(a.downloadedFile()), "0123456789");
    EXPECT_FALSE(QFileInfo::exists(a.partialFile()));

    writeBytes(a.partialFile(), "abcdefghij");
    // When the move fails the part must stay under its old name with all 10 bytes, or a finished
    // transfer would be lost.
    files.failNext(FileOps::Op::rename, ENOSPC);
    EXPECT_THROW(transaction.promotePartialFile(), PosixError);
    EXPECT_EQ(readBytes(a.partialFile()), "abcdefghij");
}

TEST_F(TransferTransactionTest, discardRemovesTheTransactionWithoutFollowingLinksInside) {
    const ResumableModelDownloadArtifact a = artifact();
    TransferTransaction transaction(files, a);
    transaction.prepareStorage();
    writeBytes(a.partialFile(), "pppp");
    writeBytes(dir.file(u"canary/kept"_s), "canary");
    ASSERT_TRUE(QFile::link(dir.file(u"canary"_s), a.transactionFolder() + u"/link"_s));

    // Discarding reports through its return value, not an exception: 0 on success, otherwise an
    // errno, such as ENOENT once the folder is gone.
    EXPECT_EQ(transaction.discardTransaction(), 0);
    EXPECT_FALSE(QFileInfo::exists(a.transactionFolder()));
    // Only the version's folder goes; the identifier folder above it stays.
    EXPECT_TRUE(QFileInfo(a.identifierFolder()).isDir());
    EXPECT_EQ(readBytes(dir.file(u"canary/kept"_s)), "canary");
    EXPECT_EQ(a.discardTransaction(files), ENOENT);
}
