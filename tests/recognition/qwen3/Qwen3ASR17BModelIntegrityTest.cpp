/*
 * Exercises the rules by which a Qwen3 model folder counts as installed: its files must match the
 * pinned names, sizes and digests and agree with a marker written earlier, and a licence beside
 * the folder must match its own pin. The fixture writes a good folder and marker before each test,
 * and the tests then damage one thing at a time, check the verdict and mostly put it back. A
 * tokenizer cached in the folder is not pinned, so the marker's record of its digest is what
 * speaks for it. Calls go through a checker built afresh each time from the fixture's file
 * operations and pins, which is how injected failures and altered pins reach it.
 */
#include "recognition/qwen3model/Qwen3ASR17BModelIntegrity.h"

#include "Qwen3EngineFixture.h"
#include "core/DurableWriteError.h"
#include "core/PosixError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Marker = Qwen3ASR17BModelIntegrity::VerifiedInstallMarker;
using VerifiedFile = Qwen3ASR17BModelIntegrity::VerifiedFile;

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr qint64 kReferenceEpoch = 978'307'200;

// Sets access and modification time alike, to the nanosecond. With AT_SYMLINK_NOFOLLOW a link gets
// the new time itself, not its target. The ASSERT ends only this helper, so the calling test runs
// on with the failure recorded.
void setModificationTime(const QString& path, qint64 secondsSince1970, long nanoseconds) {
    const timespec times[2] = {{secondsSince1970, nanoseconds}, {secondsSince1970, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// A file that cannot be opened reads as empty, just like an empty one, so comparing bytes before
// and after means something only where the file existed at the start.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the marker's own order, so a test can compare the result with a sorted list as well as
// look for one name.
QStringList recordedPaths(const Marker& marker) {
    QStringList paths;
    for (const VerifiedFile& file : marker.files)
        paths.append(file.relativePath);
    return paths;
}

// The checks over the MLX edition's folder of pinned files, with its licence
// beside it and the marker they write.
class Qwen3ModelIntegrityTest : public Qwen3EngineTest {
protected:
    // The files must be in place before the marker is written, because the marker records their
    // sizes, digests and modification times. Tests therefore start from a folder that verifies.
    void SetUp() override {
        Qwen3ModelFolder::write(modelFolder(), licenseFile());
        integrity().writeVerifiedInstallMarker(modelFolder());
    }

    QString modelFolder() const { return store.speechModelsPath() + u"/Qwen3-ASR-1.7B-MLX-8bit"_s; }
    QString inModel(const QString& name) const { return modelFolder() + u'/' + name; }
    // A new checker for each call, so a change to pinned takes effect at the next call and a
    // checker has no earlier verdict to reuse. What files keeps, such as a failure queued with
    // failNext or the list of opened paths, carries over between calls.
    Qwen3ASR17BModelIntegrity integrity() { return Qwen3ASR17BModelIntegrity(files, pinned); }
    // This test's own set of pins, open to editing. The marker written in SetUp was made with the
    // unedited ones.
    Qwen3PinnedFiles pinned = Qwen3ModelFolder::pinned();
    QString markerFile() const { return Qwen3ASR17BModelIntegrity::markerPath(modelFolder()); }
    // Needs both halves: the licence beside the folder and the folder with its marker. If the
    // licence fails, the folder is not looked at.
    bool installed() { return integrity().hasExpectedModelDigest(licenseFile()) && integrity().isInstallVerified(modelFolder()); }
    // Throws when no marker can be read, because an ASSERT cannot be used in a function that
    // returns a value. GoogleTest reports the exception as a failure of the running test.
    Marker marker() {
        std::optional<Marker> stored = integrity().readMarker(modelFolder());
        if (!stored)
            throw std::runtime_error("no marker");
        return *stored;
    }
    void storeMarker(const Marker& replacement) { storeMarkerJson(replacement.toJson()); }
    // Writes the bytes straight to the marker's path, past the real writer and its checks, so a
    // test can store a marker the writer would refuse to make.
    void storeMarkerJson(const QByteArray& json) { Qwen3ModelFolder::writeBytes(markerFile(), json, json.size()); }
    // Reads the stored marker, changes it and writes it back through toJson, so the result is
    // still well-formed JSON and a refusal comes from the changed values.
    void editMarker(const std::function<void(Marker&)>& edit) {
        Marker edited = marker();
        edit(edited);
        storeMarker(edited);
    }
};

} // namespace

TEST_F(Qwen3ModelIntegrityTest, aVerifiedFolderMayHoldOnlyTheFindersEntryBesideItsFiles) {
    ASSERT_TRUE(installed());
    struct Case {
        QString name;
        bool folder;
        bool verified;
    };
    // The Finder's own entry is the one stray name let through. Another hidden file is refused, so
    // a leading dot earns nothing, and so is an empty folder.
    const Case cases[] = {
        {u".DS_Store"_s, false, true},
        {u"notes.txt"_s, false, false},
        {u".hidden"_s, false, false},
        {u"extra"_s, true, false},
        // The licence belongs beside the folder, not in it.
        {u"LICENSE-QWEN3-ASR-APACHE-2.0.txt"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = inModel(c.name);
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            Qwen3ModelFolder::writeBytes(path, "x", 1);
        EXPECT_EQ(integrity().isInstallVerified(modelFolder()), c.verified);
        EXPECT_TRUE(c.folder ? QDir(path).removeRecursively() : QFile::remove(path));
        // With the stray entry gone the folder verifies again, which shows that the entry alone
        // caused the refusal and gives the next case a good start.
        EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
    }
}

TEST_F(Qwen3ModelIntegrityTest, theCachedTokenizerCountsOnlyInAVersionTwoMarker) {
    // Version 1 and no tokenizer.
    editMarker([](Marker& m) { m.schemaVersion = 1; });
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
    // Version 1 with a tokenizer in the folder: listed, not recorded, not checked.
    Qwen3ModelFolder::writeTokenizer(modelFolder(), "not even json");
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));

    // A version 1 marker that records it is not one.
    Qwen3ModelFolder::writeTokenizer(modelFolder());
    // The writer records the tokenizer now present under schema 2. Setting the number back to 1
    // then gives a marker whose version does not allow the record it holds.
    integrity().writeVerifiedInstallMarker(modelFolder());
    editMarker([](Marker& m) { m.schemaVersion = 1; });
    EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));

    // Version 2 recording it: verified while it is there, not once it is gone.
    integrity().writeVerifiedInstallMarker(modelFolder());
    EXPECT_EQ(marker().schemaVersion, 2);
    EXPECT_TRUE(recordedPaths(marker()).contains(u"tokenizer.json"_s));
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
    // The marker still lists the tokenizer, so a recorded file has to exist even though the folder
    // would verify without one had it never been recorded.
    ASSERT_TRUE(QFile::remove(inModel(u"tokenizer.json"_s)));
    EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));

    // Version 2 without a record while the tokenizer exists.
    integrity().writeVerifiedInstallMarker(modelFolder());
    // Writing again after the removal gives a version 2 marker with no tokenizer record, which is
    // valid as long as the folder has no tokenizer either.
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
    Qwen3ModelFolder::writeTokenizer(modelFolder());
    EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));
}

TEST_F(Qwen3ModelIntegrityTest, aMarkerThatDoesNotMatchThePinsIsRefused) {
    const Marker good = marker();
    struct Case {
        const char* what;
        std::function<void(Marker&)> edit;
    };
    // Each edit breaks one rule. Schemas 0 and 3 lie just outside the accepted 1 and 2. The
    // duplicate makes nine records for eight files, so it must not pass as one extra harmless
    // entry. Index 2 is config.json in the marker's sorted order, and pop_back drops vocab.json.
    const Case cases[] = {
        {"duplicated path", [](Marker& m) { m.files.push_back(m.files.front()); }},
        {"schema 0", [](Marker& m) { m.schemaVersion = 0; }},
        {"schema 3", [](Marker& m) { m.schemaVersion = 3; }},
        {"other revision", [](Marker& m) { m.modelRevision = u"0000000000000000000000000000000000000000"_s; }},
        {"other artifact", [](Marker& m) { m.artifactMerkleSHA256 = QString(64, u'a'); }},
        {"pinned size", [](Marker& m) { m.files[2].byteCount += 1; }},
        {"pinned digest", [](Marker& m) { m.files[2].sha256 = QString(64, u'0'); }},
        {"missing record", [](Marker& m) { m.files.pop_back(); }},
        {"extra record", [](Marker& m) { m.files.push_back({u"notes.txt"_s, 1, QString(64, u'0'), 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good marker each time, so the edits do not pile up.
        Marker edited = good;
        c.edit(edited);
        storeMarker(edited);
        EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));
    }
    // The good marker goes through the same storing step as the edited ones, so this shows that
    // the edits caused the refusals and not the rewriting.
    storeMarker(good);
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
}

TEST_F(Qwen3ModelIntegrityTest, theMarkerIsReadStrictlyButInAnyOrder) {
    QJsonObject object = QJsonDocument::fromJson(fileBytes(markerFile())).object();
    // Gives the marker's JSON with its first file record changed. The Qt JSON types hand out
    // copies, so the record must be put back into the array and the array into the object; the
    // shared original stays as it was for the next case.
    const auto withFiles = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonArray files = object.value(u"files"_s).toArray();
        QJsonObject first = files[0].toObject();
        edit(first);
        files[0] = first;
        QJsonObject edited = object;
        edited.insert(u"files"_s, files);
        return QJsonDocument(edited).toJson();
    };
    QJsonObject withoutFiles = object;
    withoutFiles.remove(u"files"_s);
    // A key the reader does not know is ignored, while a known key that is absent or of the wrong
    // type spoils the marker.
    QJsonObject withUnknown = object;
    withUnknown.insert(u"writtenBy"_s, u"an older build"_s);

    struct Case {
        const char* what;
        QByteArray json;
        bool verified;
    };
    // The bad values are near misses: digits in quotes are not a number, and 1519.5 is a number
    // but not a count of bytes. One bad record is enough to refuse the whole marker.
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"garbled", "{\"schemaVersion\": 2,", false},
        {"not an object", "[]", false},
        {"missing key", QJsonDocument(withoutFiles).toJson(), false},
        {"size as text", withFiles([](QJsonObject& f) { f.insert(u"byteCount"_s, u"1519"_s); }), false},
        {"time as text", withFiles([](QJsonObject& f) { f.insert(u"modificationTime"_s, u"0"_s); }), false},
        {"fractional size", withFiles([](QJsonObject& f) { f.insert(u"byteCount"_s, 1519.5); }), false},
        {"record missing its digest", withFiles([](QJsonObject& f) { f.remove(u"sha256"_s); }), false},
        {"unknown key, compact", QJsonDocument(withUnknown).toJson(QJsonDocument::Compact), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeMarkerJson(c.json);
        EXPECT_EQ(integrity().isInstallVerified(modelFolder()), c.verified);
    }

    // Keys in another order and other spacing read alike.
    const Marker stored = [&] {
        storeMarkerJson(QJsonDocument(object).toJson());
        return marker();
    }();
    // Built by hand because QJsonObject keeps its keys sorted and could not write them in another
    // order. The top-level keys here run in exactly the reverse of the sorted order.
    QByteArray reordered = "{\n\"schemaVersion\":2, \"modelRevision\": \"" + stored.modelRevision.toUtf8() +
                           "\",\"files\":" + QJsonDocument(object.value(u"files"_s).toArray()).toJson() +
                           ",  \"artifactMerkleSHA256\" : \"" + stored.artifactMerkleSHA256.toUtf8() + "\"}";
    storeMarkerJson(reordered);
    // readMarker gives an optional, so a marker that could not be read would compare unequal here
    // and fail the test.
    EXPECT_EQ(integrity().readMarker(modelFolder()), stored);
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
}

TEST_F(Qwen3ModelIntegrityTest, modificationTimesMustAgreeWithinAMillisecond) {
    for (const Qwen3PinnedFile& file : pinned.modelFiles)
        setModificationTime(inModel(file.name), kReferenceEpoch, 0);
    // The files have just been given new times, so the marker must be written again to record
    // them.
    integrity().writeVerifiedInstallMarker(modelFolder());
    // The marker counts seconds from the start of 2001: a file dated 978,307,200 seconds after
    // 1970 is recorded as 0.0.
    EXPECT_EQ(marker().files.front().modificationTime, 0.0);
    ASSERT_TRUE(integrity().isInstallVerified(modelFolder()));

    struct Case {
        long nanoseconds;
        bool verified;
    };
    // The limit itself is outside: 999,000 ns is 0.999 ms and passes, 1,000,000 ns is exactly 1 ms
    // and does not. The last case returns to the recorded time and verifies again, so an earlier
    // mismatch leaves no trace.
    for (const Case& c : {Case {999'000, true}, Case {1'000'000, false}, Case {0, true}}) {
        SCOPED_TRACE(c.nanoseconds);
        setModificationTime(inModel(u"README.md"_s), kReferenceEpoch, c.nanoseconds);
        EXPECT_EQ(integrity().isInstallVerified(modelFolder()), c.verified);
        // The check of a single file must draw the same line as the check of the whole folder. It
        // gets README.md's pinned size of 1129 bytes and the recorded time 0.0.
        EXPECT_EQ(integrity().fileMatchesVerifiedRecord(1129, inModel(u"README.md"_s), 0.0), c.verified);
    }
    // A touch keeps the size but not the time.
    setModificationTime(inModel(u"README.md"_s), kReferenceEpoch + 86'400, 0);
    EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));
}

TEST_F(Qwen3ModelIntegrityTest, aLinkToAnIdenticalFileIsNotThePinnedFile) {
    const QString vocab = inModel(u"vocab.json"_s);
    // The copy lies outside the model folder, so it does not count as a stray entry there.
    const QString copy = root.file(u"vocab-copy.json"_s);
    ASSERT_TRUE(QFile::copy(vocab, copy));
    const QByteArray before = fileBytes(markerFile());
    ASSERT_TRUE(QFile::remove(vocab));
    // The path now leads to the same bytes as before, so what is refused is the link itself and
    // not its content.
    ASSERT_TRUE(QFile::link(copy, vocab));

    EXPECT_FALSE(integrity().hasAllModelFiles(modelFolder()));
    EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));
    // The time comes from the last record, which is vocab.json in the sorted marker.
    EXPECT_FALSE(integrity().fileMatchesVerifiedRecord(2776833, vocab, marker().files.back().modificationTime));
    const std::optional<Qwen3ASR17BError> refused =
        qwen3ErrorOf([&] { integrity().writeVerifiedInstallMarker(modelFolder()); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Qwen3ASR17BError::Kind::modelNotLoaded);
    EXPECT_EQ(fileBytes(markerFile()), before);
}

// A directory or a link loop in place of anything the install needs.
TEST_F(Qwen3ModelIntegrityTest, aFolderOrLinkLoopInPlaceOfAnyRequiredFileIsNotInstalled) {
    QStringList required;
    for (const Qwen3PinnedFile& file : pinned.modelFiles)
        required.append(inModel(file.name));
    // The marker and the licence are needed as much as the model files, so they go through the
    // same replacements.
    required << markerFile() << licenseFile();
    for (const QString& path : required) {
        for (const bool loop : {false, true}) {
            SCOPED_TRACE((path + (loop ? u" (loop)"_s : u" (folder)"_s)).toStdString());
            const QString aside = root.file(u"aside"_s);
            // Moved aside, not copied or rewritten, because a rename keeps the modification time.
            // A file written anew would no longer match its record, and the check after the
            // restore would fail.
            ASSERT_TRUE(QFile::rename(path, aside));
            if (loop)
                ASSERT_TRUE(QFile::link(path, path));
            else
                ASSERT_TRUE(QDir().mkpath(path));
            EXPECT_FALSE(installed());
            EXPECT_TRUE(loop ? QFile::remove(path) : QDir(path).removeRecursively());
            ASSERT_TRUE(QFile::rename(aside, path));
            EXPECT_TRUE(installed());
        }
    }
    // The tokenizer likewise, with a marker that does not record it.
    for (const bool loop : {false, true}) {
        const QString tokenizer = inModel(u"tokenizer.json"_s);
        if (loop)
            ASSERT_TRUE(QFile::link(tokenizer, tokenizer));
        else
            ASSERT_TRUE(QDir().mkpath(tokenizer));
        EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));
        // The writer refuses too, so such an entry can neither be passed over nor recorded.
        EXPECT_EQ(qwen3ErrorOf([&] { integrity().writeVerifiedInstallMarker(modelFolder()); })->kind(),
                  Qwen3ASR17BError::Kind::modelNotLoaded);
        EXPECT_TRUE(loop ? QFile::remove(tokenizer) : QDir(tokenizer).removeRecursively());
    }
}

TEST_F(Qwen3ModelIntegrityTest, aTokenizerRecordThatCannotVouchForItIsDroppedAtValidation) {
    struct Case {
        const char* what;
        std::function<void(VerifiedFile&)> edit;
        bool kept;
    };
    // A record vouches by its digest, which must be 64 lower-case hex digits. The same digest in
    // upper case names the same value and is still turned down.
    const Case cases[] = {
        {"upper-case digest", [](VerifiedFile& f) { f.sha256 = f.sha256.toUpper(); }, false},
        {"63 digits", [](VerifiedFile& f) { f.sha256.chop(1); }, false},
        // Not verified, but its digest still vouches for it.
        {"size 0", [](VerifiedFile& f) { f.byteCount = 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew each round, since an earlier case may have ended with the tokenizer
        // deleted.
        Qwen3ModelFolder::writeTokenizer(modelFolder());
        integrity().writeVerifiedInstallMarker(modelFolder());
        ASSERT_TRUE(integrity().isInstallVerified(modelFolder()));
        Marker edited = marker();
        for (VerifiedFile& file : edited.files) {
            if (file.relativePath == u"tokenizer.json"_s)
                c.edit(file);
        }
        storeMarker(edited);
        // Holds for the kept case as well: verification also compares the size, which validation
        // does not go by.
        EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));

        // Deletes a tokenizer without a usable record and writes the marker again without it, so
        // the folder verifies afterwards. Otherwise it touches neither file nor marker, and the
        // size 0 case stays unverified.
        integrity().validateCachedTokenizer(modelFolder());
        EXPECT_EQ(QFile::exists(inModel(u"tokenizer.json"_s)), c.kept);
        if (c.kept) {
            EXPECT_EQ(marker(), edited) << "a kept tokenizer leaves the marker alone";
        } else {
            EXPECT_FALSE(recordedPaths(marker()).contains(u"tokenizer.json"_s));
            EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
        }
    }
}

TEST_F(Qwen3ModelIntegrityTest, aChangedTokenizerIsDeletedAndTheMarkerRewrittenWithoutIt) {
    Qwen3ModelFolder::writeTokenizer(modelFolder(), "{\"model\": {\"type\": \"BPE\"}}");
    integrity().writeVerifiedInstallMarker(modelFolder());
    integrity().validateCachedTokenizer(modelFolder());
    EXPECT_TRUE(QFile::exists(inModel(u"tokenizer.json"_s))) << "a vouched tokenizer stays";

    // Still well-formed JSON, but with other bytes than those recorded, so the digest decides and
    // not whether the file can be parsed.
    Qwen3ModelFolder::writeTokenizer(modelFolder(), "{\"model\": {\"type\": \"WordPiece\"}}");
    integrity().validateCachedTokenizer(modelFolder());
    EXPECT_FALSE(QFile::exists(inModel(u"tokenizer.json"_s)));
    EXPECT_FALSE(recordedPaths(marker()).contains(u"tokenizer.json"_s));
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));

    // Without any marker to vouch, the tokenizer goes too, and a fresh marker is written.
    Qwen3ModelFolder::writeTokenizer(modelFolder());
    ASSERT_TRUE(QFile::remove(markerFile()));
    integrity().validateCachedTokenizer(modelFolder());
    EXPECT_FALSE(QFile::exists(inModel(u"tokenizer.json"_s)));
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
}

TEST_F(Qwen3ModelIntegrityTest, theWriterRefusesFilesThatAreNotAsPinnedAndKeepsTheOldMarker) {
    const QByteArray before = fileBytes(markerFile());
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::function<void()> repair;
        // Holds the refusal expected from the checks themselves, for a file that is present but
        // wrong.
        std::optional<Qwen3ASR17BError::Kind> kind;  // none: the file system's error
    };
    const QString readme = inModel(u"README.md"_s);
    const QString tokenizer = inModel(u"tokenizer.json"_s);
    // README.md is pinned at 1129 bytes, so 1128 is one short. Growing it back restores the size
    // but leaves a new modification time, which the marker written after the loop takes up.
    const Case cases[] = {
        {"empty tokenizer", [&] { Qwen3ModelFolder::writeTokenizer(modelFolder(), QByteArray()); },
         [&] { QFile::remove(tokenizer); }, Qwen3ASR17BError::Kind::modelNotLoaded},
        {"pinned file of another size", [&] { QFile(readme).resize(1128); }, [&] { QFile(readme).resize(1129); },
         Qwen3ASR17BError::Kind::modelNotLoaded},
        {"missing pinned file", [&] { QFile::rename(readme, root.file(u"readme"_s)); },
         [&] { QFile::rename(root.file(u"readme"_s), readme); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        bool posix = false;
        std::optional<Qwen3ASR17BError> refused;
        // The two error types are caught apart because callers can tell them apart: a file that is
        // there but wrong gives the model error, while an absent one gives ENOENT from the file
        // system.
        try {
            integrity().writeVerifiedInstallMarker(modelFolder());
        } catch (const Qwen3ASR17BError& error) {
            refused = error;
        } catch (const PosixError& error) {
            posix = error.errorNumber() == ENOENT;
        }
        if (c.kind) {
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->kind(), *c.kind);
        } else {
            EXPECT_TRUE(posix);
        }
        // Byte for byte the old marker: a refused write must not have begun to replace it.
        EXPECT_EQ(fileBytes(markerFile()), before);
        c.repair();
    }
    // Once the files are as pinned again, a marker is written.
    integrity().writeVerifiedInstallMarker(modelFolder());
    EXPECT_TRUE(integrity().isInstallVerified(modelFolder()));
}

TEST_F(Qwen3ModelIntegrityTest, aWrittenMarkerIsSortedAndReplacesTheOldOneWhole) {
    Qwen3ModelFolder::writeTokenizer(modelFolder());
    integrity().writeVerifiedInstallMarker(modelFolder());
    const Marker written = marker();
    EXPECT_EQ(written.schemaVersion, 2);
    EXPECT_EQ(written.modelRevision, u"e5450a26d1fd417c45fc9c405651ddc3180a27a6"_s);
    EXPECT_EQ(written.artifactMerkleSHA256, integrity().pinnedArtifactDigest());
    EXPECT_TRUE(isLowercaseSHA256Hex(written.artifactMerkleSHA256));
    // The order goes by character code: the dot comes before capitals and capitals before small
    // letters, so README.md precedes config.json. A dot also sorts before an underscore, which
    // puts tokenizer.json ahead of tokenizer_config.json.
    EXPECT_EQ(recordedPaths(written),
              (QStringList {u".gitattributes"_s, u"README.md"_s, u"config.json"_s, u"merges.txt"_s,
                            u"model.safetensors"_s, u"model.safetensors.index.json"_s, u"tokenizer.json"_s,
                            u"tokenizer_config.json"_s, u"vocab.json"_s}));
    // Seventh in the sorted list above. It has no pin, so its size and digest are compared with
    // the file itself.
    const VerifiedFile& tokenizer = written.files[6];
    EXPECT_EQ(tokenizer.byteCount, QFileInfo(inModel(u"tokenizer.json"_s)).size());
    EXPECT_EQ(tokenizer.sha256, sha256Hex(QCryptographicHash::hash(fileBytes(inModel(u"tokenizer.json"_s)),
                                                                  QCryptographicHash::Sha256)));
    // Keys sorted in every object, one member per line.
    const QString text = QString::fromUtf8(fileBytes(markerFile()));
    const auto at = [&](const char* key) { return text.indexOf(QLatin1String(key)); };
    EXPECT_LT(at("\"artifactMerkleSHA256\""), at("\"files\""));
    EXPECT_LT(at("\"files\""), at("\"modelRevision\""));
    EXPECT_LT(at("\"modelRevision\""), at("\"schemaVersion\""));
    EXPECT_LT(at("\"byteCount\""), at("\"modificationTime\""));
    EXPECT_LT(at("\"modificationTime\""), at("\"relativePath\""));
    EXPECT_LT(at("\"relativePath\""), at("\"sha256\""));
    // Nine records of four members each make 36 lines, and the braces and outer keys take the
    // count past 40. Compact JSON would fall far short.
    EXPECT_GT(text.count(u'\n'), 40);

    // A failed replacement leaves the old marker and nothing else behind.
    const QByteArray before = fileBytes(markerFile());
    // Without the tokenizer a new marker would differ from the old one, so equal bytes afterwards
    // prove that nothing was replaced.
    ASSERT_TRUE(QFile::remove(inModel(u"tokenizer.json"_s)));
    files.failNext(FileOps::Op::rename, EIO);
    EXPECT_THROW(integrity().writeVerifiedInstallMarker(modelFolder()), DurableWriteError);
    EXPECT_EQ(fileBytes(markerFile()), before);
    // The eight pinned files and the marker. Hidden entries are counted, so a leftover temporary
    // file would show even if its name began with a dot.
    EXPECT_EQ(QDir(modelFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 9);
}

TEST_F(Qwen3ModelIntegrityTest, theLicenceIsHashedOnlyAtItsPinnedSize) {
    const QByteArray good = Qwen3ModelFolder::licenseText();
    QByteArray altered = good;
    // Changes one byte and keeps the length, so only the digest can tell.
    altered[100] = 'X';
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool intact;
        // Whether the licence should be opened at all. A wrong size or a link is settled without
        // reading, so a large file in its place costs nothing to refuse.
        bool read;
    };
    const QString other = root.file(u"licence-elsewhere"_s);
    // The pinned size is 10,763 bytes, with 10,762 and 10,764 on either side. Only content of the
    // right length gets as far as hashing.
    const Case cases[] = {
        {"pinned", [&] { Qwen3ModelFolder::writeBytes(licenseFile(), good, good.size()); }, true, true},
        {"one byte short", [&] { Qwen3ModelFolder::writeBytes(licenseFile(), good.left(10762), 10762); }, false, false},
        {"one byte long", [&] { Qwen3ModelFolder::writeBytes(licenseFile(), good + "x", 10764); }, false, false},
        {"other content", [&] { Qwen3ModelFolder::writeBytes(licenseFile(), altered, altered.size()); }, false, true},
        {"a link to it",
         [&] {
             Qwen3ModelFolder::writeBytes(other, good, good.size());
             QFile::remove(licenseFile());
             QFile::link(other, licenseFile());
         },
         false, false},
        {"missing", [&] { QFile::remove(licenseFile()); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // The list of opened paths grows through the whole test, so its length is noted here and
        // only what the call adds is counted.
        const size_t opensBefore = files.openedPaths().size();
        EXPECT_EQ(integrity().hasExpectedModelDigest(licenseFile()), c.intact);
        const std::vector<std::string> all = files.openedPaths();
        const std::vector<std::string> opened(all.begin() + static_cast<std::ptrdiff_t>(opensBefore), all.end());
        EXPECT_EQ(std::count(opened.begin(), opened.end(), licenseFile().toStdString()), c.read ? 1 : 0);
    }
}

TEST_F(Qwen3ModelIntegrityTest, fileDigestsStreamWholeFiles) {
    const QString empty = root.file(u"empty"_s);
    Qwen3ModelFolder::writeBytes(empty, QByteArray(), 0);
    // An empty file has a digest like any other and is not an error.
    EXPECT_EQ(integrity().sha256HexOfFile(empty), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);

    // Two whole pieces of 1 MiB: the last read comes back empty.
    QByteArray twoPieces(2 << 20, '\0');
    // The value shifts by one with each 4096-byte block: byte 0 is 0 and byte 4096 is 1. After 256
    // blocks, or 1 MiB, the pattern comes round again, so both pieces hold the same bytes and a
    // lost or repeated piece shows through the length hashed.
    for (qsizetype i = 0; i < twoPieces.size(); ++i)
        twoPieces[i] = static_cast<char>(i * 7 + i / 4096);
    const QString exact = root.file(u"two-mib"_s);
    Qwen3ModelFolder::writeBytes(exact, twoPieces, twoPieces.size());
    EXPECT_EQ(integrity().sha256HexOfFile(exact),
              sha256Hex(QCryptographicHash::hash(twoPieces, QCryptographicHash::Sha256)));

    EXPECT_THROW(integrity().sha256HexOfFile(root.file(u"missing"_s)), PosixError);
    // A read that fails partway must raise an error, never return the digest of the part read so
    // far.
    files.failNext(FileOps::Op::read, EIO);
    EXPECT_THROW(integrity().sha256HexOfFile(exact), PosixError);
}

// Pins come from the release's catalogue; one that is not 64 lower-case hex
// digits makes nothing verifiable, and nothing gets a marker.
TEST_F(Qwen3ModelIntegrityTest, malformedPinnedValuesFailClosed) {
    // Kept so that each case can restore the pins before spoiling one value.
    const Qwen3PinnedFiles good = pinned;
    ASSERT_TRUE(installed());
    struct Case {
        const char* what;
        std::function<void(Qwen3PinnedFiles&)> edit;
    };
    // One bad value is enough to void the whole set: even a bad licence digest leaves the artifact
    // digest empty and stops the marker from being written, although the model files' pins are
    // sound.
    const Case cases[] = {
        {"empty licence digest", [](Qwen3PinnedFiles& p) { p.licenseSha256.clear(); }},
        {"upper-case licence digest", [](Qwen3PinnedFiles& p) { p.licenseSha256 = p.licenseSha256.toUpper(); }},
        {"63-digit licence digest", [](Qwen3PinnedFiles& p) { p.licenseSha256.chop(1); }},
        {"empty file digest", [](Qwen3PinnedFiles& p) { p.modelFiles[4].sha256.clear(); }},
        {"upper-case file digest", [](Qwen3PinnedFiles& p) { p.modelFiles[4].sha256 = p.modelFiles[4].sha256.toUpper(); }},
        {"non-hex file digest", [](Qwen3PinnedFiles& p) { p.modelFiles[0].sha256 = QString(64, u'g'); }},
    };
    const QByteArray before = fileBytes(markerFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pinned = good;
        c.edit(pinned);
        EXPECT_FALSE(installed());
        EXPECT_TRUE(integrity().pinnedArtifactDigest().isEmpty());
        const std::optional<Qwen3ASR17BError> refused =
            qwen3ErrorOf([&] { integrity().writeVerifiedInstallMarker(modelFolder()); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), Qwen3ASR17BError::Kind::modelNotLoaded);
        EXPECT_EQ(fileBytes(markerFile()), before);
    }
    // Well-formed pins of another artifact: the marker written for these
    // files is not theirs.
    pinned = good;
    // Sixty-four times b is a valid form, so this passes the format check and is refused only
    // because the marker does not agree with it.
    pinned.modelFiles[1].sha256 = QString(64, u'b');
    EXPECT_FALSE(integrity().isInstallVerified(modelFolder()));
    pinned = good;
    EXPECT_TRUE(installed());

    EXPECT_TRUE(isLowercaseSHA256Hex(QString(64, u'f')));
    EXPECT_FALSE(isLowercaseSHA256Hex(QString(65, u'f')));
    // Sixty-four characters long, so the length is right and the accented letter alone must cause
    // the refusal.
    EXPECT_FALSE(isLowercaseSHA256Hex(QString(63, u'0') + u'\u00e9'));
}

TEST_F(Qwen3ModelIntegrityTest, removalsReportWhatTheyCouldNotDo) {
    integrity().removeVerifiedInstallMarker(modelFolder());
    EXPECT_FALSE(QFile::exists(markerFile()));
    // Removing a marker that is not there is reported as ENOENT, unlike the tokenizer below, whose
    // absence is no error.
    try {
        integrity().removeVerifiedInstallMarker(modelFolder());
        ADD_FAILURE() << "removing no marker succeeded";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    integrity().removeCachedTokenizer(modelFolder());
    Qwen3ModelFolder::writeTokenizer(modelFolder());
    integrity().removeCachedTokenizer(modelFolder());
    EXPECT_FALSE(QFile::exists(inModel(u"tokenizer.json"_s)));
    Qwen3ModelFolder::writeTokenizer(modelFolder());
    // A deletion the system refuses must reach the caller, since the tokenizer is then still in
    // the folder.
    files.failNext(FileOps::Op::unlink, EACCES);
    EXPECT_THROW(integrity().removeCachedTokenizer(modelFolder()), PosixError);
    EXPECT_TRUE(QFile::exists(inModel(u"tokenizer.json"_s)));
}
