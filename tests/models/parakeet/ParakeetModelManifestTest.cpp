/*
 * Pins down the JSON forms of the model manifest and of the install receipt, and which input each
 * one refuses. Manifests are mostly decoded from literal JSON: decoding throws an error with a
 * kind, while loading from the resources turns an invalid file into an empty result. Receipts
 * never throw here; input that does not fit reads as no receipt. The tests also fix the manifest's
 * identity digest and the selection of entries by folder, which depend on exact text.
 */
#include "models/parakeet/ParakeetModelManifest.h"

#include "ModelFolderFixture.h"
#include "core/LinuxFileOps.h"
#include "models/parakeet/ParakeetInstallReceipt.h"
#include "platform/resources/ResourceLocator.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both have 64 hexadecimal characters, the length of a SHA-256 digest, so they pass validation
// without being the digest of a real file.
const QString kDigestA = QString(64, u'a');
const QString kDigestB = QString(64, u'b');

// The entry and the format are pasted in as raw JSON with no escaping, so a caller can insert
// wrong types or leave keys out.
QByteArray manifestWithEntry(const QByteArray& entry, const QByteArray& format = "1") {
    return R"({"format":)" + format + R"(,"model":"m","files":[)" + entry + "]}";
}

} // namespace

TEST(ParakeetModelManifest, decodesTheFileListAndIgnoresUnknownKeys) {
    const ParakeetModelManifest manifest = ParakeetModelManifest::decodeValidated(
        R"({"format":1,"model":"parakeet-tdt-0.6b-v3","extra":true,"files":[)"
        R"({"path":"Encoder.mlmodelc/model.mil","size":959769,"sha256":")" + kDigestA.toUtf8() + R"(","x":1}]})");
    EXPECT_EQ(manifest.model, u"parakeet-tdt-0.6b-v3"_s);
    ASSERT_EQ(manifest.files.size(), 1u);
    EXPECT_EQ(manifest.files[0], (ParakeetModelManifest::Entry{u"Encoder.mlmodelc/model.mil"_s, 959769, kDigestA}));
    // What toJson() writes must itself pass validation and give an equal manifest; the unknown
    // keys are dropped on the way.
    EXPECT_EQ(ParakeetModelManifest::decodeValidated(manifest.toJson()), manifest);
}

// One bad entry refuses the whole list: it would be joined to the model
// folder, or could never match a digest.
TEST(ParakeetModelManifest, refusesInvalidListsAsCorruptFile) {
    const QByteArray digest = kDigestA.toUtf8();
    struct Case {
        const char* name;
        QByteArray json;
        ParakeetModelManifestError::Kind kind;
    };
    // The two kinds separate two stages. Input that is not JSON, lacks a key or has a value of the
    // wrong type is dataCorrupted; input that decodes but breaks a rule is fileReadCorruptFile. A
    // size of -1 is still an integer and fails the rule, while 1.5 already fails to decode.
    const Case cases[] = {
        {"format 2", manifestWithEntry(R"({"path":"a","size":1,"sha256":")" + digest + R"("})", "2"),
         ParakeetModelManifestError::Kind::fileReadCorruptFile},
        {"no files", R"({"format":1,"model":"m","files":[]})", ParakeetModelManifestError::Kind::fileReadCorruptFile},
        {"empty path", manifestWithEntry(R"({"path":"","size":1,"sha256":")" + digest + R"("})"),
         ParakeetModelManifestError::Kind::fileReadCorruptFile},
        {"absolute path", manifestWithEntry(R"({"path":"/etc/passwd","size":1,"sha256":")" + digest + R"("})"),
         ParakeetModelManifestError::Kind::fileReadCorruptFile},
        {"parent component", manifestWithEntry(R"({"path":"a//../b","size":1,"sha256":")" + digest + R"("})"),
         ParakeetModelManifestError::Kind::fileReadCorruptFile},
        {"negative size", manifestWithEntry(R"({"path":"a","size":-1,"sha256":")" + digest + R"("})"),
         ParakeetModelManifestError::Kind::fileReadCorruptFile},
        {"63-character digest", manifestWithEntry(R"({"path":"a","size":1,"sha256":")" + digest.left(63) + R"("})"),
         ParakeetModelManifestError::Kind::fileReadCorruptFile},
        {"missing sha256", manifestWithEntry(R"({"path":"a","size":1})"), ParakeetModelManifestError::Kind::dataCorrupted},
        {"size as text", manifestWithEntry(R"({"path":"a","size":"1","sha256":")" + digest + R"("})"),
         ParakeetModelManifestError::Kind::dataCorrupted},
        {"fractional size", manifestWithEntry(R"({"path":"a","size":1.5,"sha256":")" + digest + R"("})"),
         ParakeetModelManifestError::Kind::dataCorrupted},
        {"missing model", R"({"format":1,"files":[{"path":"a","size":1,"sha256":")" + digest + R"("}]})",
         ParakeetModelManifestError::Kind::dataCorrupted},
        {"not JSON", "{\"format\":1,", ParakeetModelManifestError::Kind::dataCorrupted},
        {"an array", "[]", ParakeetModelManifestError::Kind::dataCorrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParakeetModelManifest::decodeValidated(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const ParakeetModelManifestError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
}

TEST(ParakeetModelManifest, acceptsDotsThatAreNotAParentComponent) {
    const QByteArray digest = kDigestA.toUtf8();
    // Only a whole component equal to ".." is refused, so names that merely begin with two dots
    // pass, as do empty and single-dot components. The size of 0 used here shows that empty files
    // may be listed.
    for (const QByteArray& path : {QByteArray("a/..b"), QByteArray("..a/b"), QByteArray("a//b"), QByteArray("./a")}) {
        SCOPED_TRACE(path.constData());
        EXPECT_NO_THROW(ParakeetModelManifest::decodeValidated(
            manifestWithEntry(R"({"path":")" + path + R"(","size":0,"sha256":")" + digest + R"("})")));
    }
}

TEST(ParakeetModelManifest, isAbsentFromResourcesUnlessValid) {
    const TempDir executable;
    const ResourceLocator resources(executable.path());
    LinuxFileOps files;
    EXPECT_FALSE(ParakeetModelManifest::fromResources(resources, files));

    const QString path = executable.file(u"data/ParakeetModelManifest.json"_s);
    // The digest is one character short. Decoding this directly would throw, but here the manifest
    // just counts as absent, the same as when there is no file.
    writeFileBytes(path, manifestWithEntry(R"({"path":"a","size":1,"sha256":")" + kDigestA.left(63).toUtf8() + R"("})"));
    EXPECT_FALSE(ParakeetModelManifest::fromResources(resources, files));

    writeFileBytes(path, manifestWithEntry(R"({"path":"a","size":1,"sha256":")" + kDigestA.toUtf8() + R"("})"));
    const std::optional<ParakeetModelManifest> manifest = ParakeetModelManifest::fromResources(resources, files);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->files.at(0).path, u"a"_s);
}

TEST(ParakeetModelManifest, identityIsTheDigestOfTheSortedLines) {
    const std::vector<ParakeetModelManifest::Entry> entries{{u"b/x"_s, 7, kDigestB}, {u"a"_s, 12, kDigestA}};
    // Each line is path, tab, size, tab, digest, and lines are joined by a newline with none at
    // the end. The entries are given with b/x first, so the text matches only if they are sorted
    // by path. Any change to this layout would give every manifest a new identity.
    const QByteArray text = "a\t12\t" + kDigestA.toUtf8() + "\nb/x\t7\t" + kDigestB.toUtf8();
    EXPECT_EQ(computeManifestIdentity(entries),
              QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(computeManifestIdentity({}), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);

    const QString identity = computeManifestIdentity(entries);
    EXPECT_EQ(computeManifestIdentity({entries[1], entries[0]}), identity);
    // Changes one field at a time on a fresh copy, to show that path, size and digest each count
    // towards the identity.
    for (int field = 0; field < 3; ++field) {
        std::vector<ParakeetModelManifest::Entry> changed = entries;
        if (field == 0)
            changed[0].path = u"b/y"_s;
        else if (field == 1)
            changed[0].size = 8;
        else
            changed[0].sha256 = kDigestA;
        EXPECT_NE(computeManifestIdentity(changed), identity) << field;
    }
}

TEST(ParakeetModelManifest, entriesUnderAFolderLoseTheFolderPrefix) {
    // The second folder merely begins with the same name. It must be left out, so the match has to
    // include the slash after the folder: "Joint.mlmodelc/" does not begin
    // "Joint.mlmodelcX/model.mil".
    const std::vector<ParakeetModelManifest::Entry> entries{{u"Joint.mlmodelc/model.mil"_s, 3, kDigestA},
                                                            {u"Joint.mlmodelcX/model.mil"_s, 4, kDigestB},
                                                            {u"Joint.mlmodelc/weights/weight.bin"_s, 5, kDigestB}};
    const std::vector<ParakeetModelManifest::Entry> expected{{u"model.mil"_s, 3, kDigestA},
                                                             {u"weights/weight.bin"_s, 5, kDigestB}};
    EXPECT_EQ(manifestEntriesUnderFolder(u"Joint.mlmodelc"_s, entries), expected);
    // A trailing slash on the folder makes no difference; without this rule the prefix would end
    // in two slashes and match nothing.
    EXPECT_EQ(manifestEntriesUnderFolder(u"Joint.mlmodelc/"_s, entries), expected);
}

TEST(ParakeetInstallReceipt, isWrittenCompactWithSortedKeys) {
    // The values are chosen to expose narrowing: a negative device must keep its sign, and an
    // inode of 123456789012 does not fit in 32 bits. The stamp has no digest, so no sha256 key is
    // written.
    const ParakeetInstallReceipt receipt{1, u"id"_s, {{u"E/w.bin"_s, 5000000, -3, 123456789012ull, 17}}};
    EXPECT_EQ(receipt.toJson(),
              R"({"files":[{"device":-3,"inode":123456789012,"mtimeNanoseconds":17,"path":"E/w.bin","size":5000000}],)"
              R"("format":1,"manifestIdentity":"id"})");
    EXPECT_EQ(ParakeetInstallReceipt::fromJson(receipt.toJson()), receipt);
}

TEST(ParakeetInstallReceipt, readsOnlyFormatOneWithEveryKey) {
    const QByteArray stamp = R"({"device":1,"inode":2,"mtimeNanoseconds":3,"path":"p","size":4})";
    EXPECT_TRUE(ParakeetInstallReceipt::fromJson(R"({"files":[)" + stamp + R"(],"format":1,"manifestIdentity":"i"})"));
    EXPECT_FALSE(ParakeetInstallReceipt::fromJson(R"({"files":[)" + stamp + R"(],"format":2,"manifestIdentity":"i"})"));
    // One stamp with missing keys makes the whole receipt unreadable; the stamp is not skipped.
    EXPECT_FALSE(ParakeetInstallReceipt::fromJson(R"({"files":[{"path":"p"}],"format":1,"manifestIdentity":"i"})"));
    EXPECT_FALSE(ParakeetInstallReceipt::fromJson(R"({"files":[],"format":1})"));
    EXPECT_FALSE(ParakeetInstallReceipt::fromJson("not json"));
}

// A stamp may keep the digest its file was verified against; receipts
// written before it have none and still read.
TEST(ParakeetInstallReceipt, keepsAStampsDigestWhereThereIsOne) {
    const QString digest = QString(64, u'a');
    // The second stamp has no digest, and its key is left out of the JSON instead of being written
    // as null. The files keep the order given, w.bin before v.bin; only the keys are sorted.
    const ParakeetInstallReceipt receipt{1, u"id"_s, {{u"w.bin"_s, 5, 1, 2, 3, digest}, {u"v.bin"_s, 6, 1, 4, 3}}};
    EXPECT_EQ(receipt.toJson(),
              R"({"files":[{"device":1,"inode":2,"mtimeNanoseconds":3,"path":"w.bin","sha256":")" + digest.toLatin1() +
                  R"(","size":5},{"device":1,"inode":4,"mtimeNanoseconds":3,"path":"v.bin","size":6}],)"
                  R"("format":1,"manifestIdentity":"id"})");
    EXPECT_EQ(ParakeetInstallReceipt::fromJson(receipt.toJson()), receipt);

    // The value is inserted as raw JSON, so callers add the quotes themselves and can also pass a
    // bare number.
    const auto withDigest = [](const QByteArray& value) {
        return ParakeetInstallReceipt::fromJson(R"({"files":[{"device":1,"inode":2,"mtimeNanoseconds":3,"path":"p",)"
                                                R"("sha256":)" + value + R"(,"size":4}],"format":1,"manifestIdentity":"i"})");
    };
    EXPECT_TRUE(withDigest('"' + QByteArray(64, 'f') + '"'));
    // Upper-case digits are refused on reading, so a digest must be put into lower case before it
    // is stored or the receipt is lost as a whole. A digest of the wrong length or type is refused
    // too, not treated as absent.
    EXPECT_FALSE(withDigest('"' + QByteArray(64, 'F') + '"'));
    EXPECT_FALSE(withDigest('"' + QByteArray(63, 'f') + '"'));
    EXPECT_FALSE(withDigest("12"));
}
