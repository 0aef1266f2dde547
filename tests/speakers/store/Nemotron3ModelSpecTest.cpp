/*
 * Pins the text forms that the speaker model store depends on: the manifest identity of a file
 * list, the log codes and user text of its errors, the JSON of its verified marker and the
 * last-check word. A spec is built from hand-written entries, and its identity is compared with a
 * hash computed here independently. Errors and markers are built directly, with no install
 * involved. The tests share no state, so their order does not matter.
 */
#include "speakers/store/Nemotron3ModelSpec.h"

#include "speakers/store/Nemotron3ModelError.h"
#include "speakers/store/Nemotron3ModelStore.h"
#include "speakers/store/SpeakerModelLastCheck.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using Entry = ParakeetModelManifest::Entry;

// Fields other than the name and the entries keep their defaults, so two specs made here can
// differ only in their entries. The list is taken by value, so a caller can go on using the vector
// it passed.
Nemotron3ModelSpec specOfEntries(std::vector<Entry> entries) {
    Nemotron3ModelSpec spec;
    spec.archiveName = u"test.zip"_s;
    spec.entries = std::move(entries);
    return spec;
}

// 64 is the length of a SHA-256 digest in hex: digitsOf('a') is "a" repeated 64 times.
QString digitsOf(char c) { return QString(64, QChar::fromLatin1(c)); }

// The rendering written out by hand: the lines sorted, each ended by a line
// feed, hashed as UTF-8.
QString identityByHand(const QStringList& sortedLines) {
    // The last line gets its line feed too; joining the lines with a separator would drop it and
    // give another hash.
    QByteArray text;
    for (const QString& line : sortedLines)
        text += line.toUtf8() + '\n';
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(Nemotron3ModelSpec, listsTheEightInstalledFilesInTheBuildsOrder) {
    const std::vector<QString>& paths = Nemotron3ModelSpec::entryPaths();
    // Stops the test on a wrong count, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(paths.size(), 8u);
    EXPECT_EQ(paths.front(), u"Nemotron3Diarizer/Nemotron3Diarizer_c128_split_w8a8.mlmodelc/analytics/coremldata.bin"_s);
    EXPECT_EQ(paths[3], u"Nemotron3Diarizer/Nemotron3Diarizer_c128_split_w8a8.mlmodelc/weights/weight.bin"_s);
    EXPECT_EQ(paths[5], u"Nemotron3Diarizer/pre_encode_proj_t.bin"_s);
    EXPECT_EQ(paths.back(), u"Nemotron3Diarizer/NOTICE.txt"_s);
}

TEST(Nemotron3ModelSpec, pinsNoBuildInThisEdition) { EXPECT_FALSE(Nemotron3ModelSpec::current()); }

TEST(Nemotron3ModelSpec, manifestIdentityHashesTheSortedLinesEachEndedByALineFeed) {
    // The entries are given as b, a, B, so an identity hashed in list order would not match.
    // 3000000000 does not fit a signed 32-bit integer, so a narrowed size would change its line,
    // and a size of 0 is still written out.
    const Nemotron3ModelSpec spec = specOfEntries({{u"b/second.bin"_s, 12, digitsOf('b')},
                                                   {u"a/first.bin"_s, 3000000000, digitsOf('a')},
                                                   {u"B/upper.bin"_s, 0, digitsOf('c')}});
    // Plain code-unit order puts the upper-case folder first.
    const QString expected = identityByHand({u"B/upper.bin\t0\t"_s + digitsOf('c'),
                                             u"a/first.bin\t3000000000\t"_s + digitsOf('a'),
                                             u"b/second.bin\t12\t"_s + digitsOf('b')});
    EXPECT_EQ(spec.manifestIdentity(), expected);
    // 32 hash bytes give 64 hex digits; lower-casing must change nothing, as identities are
    // compared as text.
    EXPECT_EQ(spec.manifestIdentity().size(), 64);
    EXPECT_EQ(spec.manifestIdentity(), spec.manifestIdentity().toLower());
}

TEST(Nemotron3ModelSpec, manifestIdentityFollowsTheFileSetAndNothingElse) {
    const std::vector<Entry> entries {{u"x.bin"_s, 5, digitsOf('1')}, {u"y.bin"_s, 6, digitsOf('2')}};
    const QString identity = specOfEntries(entries).manifestIdentity();

    // Entry order, archive name and archive digest all differ here, yet the identity must stay
    // equal: it covers the unpacked files, not the zip that carried them.
    std::vector<Entry> reversed = entries;
    std::reverse(reversed.begin(), reversed.end());
    Nemotron3ModelSpec other = specOfEntries(reversed);
    other.archiveName = u"another.zip"_s;
    other.archiveSHA256 = digitsOf('f');
    EXPECT_EQ(other.manifestIdentity(), identity);

    // Each case replaces the first entry with one that differs in a single field, so a field left
    // out of the hash is reported by name. For "size", the line for x.bin goes from 5 to 7 and
    // nothing else changes.
    struct Change {
        const char* name;
        Entry entry;
    };
    const Change changes[] = {{"path", {u"z.bin"_s, 5, digitsOf('1')}},
                              {"size", {u"x.bin"_s, 7, digitsOf('1')}},
                              {"digest", {u"x.bin"_s, 5, digitsOf('3')}}};
    for (const Change& change : changes) {
        std::vector<Entry> changed = entries;
        changed.front() = change.entry;
        EXPECT_NE(specOfEntries(changed).manifestIdentity(), identity) << change.name;
    }
    std::vector<Entry> fewer {entries.front()};
    EXPECT_NE(specOfEntries(fewer).manifestIdentity(), identity);
}

TEST(Nemotron3ModelError, logCodesNameTheCaseAndItsPayload) {
    const ParakeetIntegrityIssue issue {u"Nemotron3Diarizer/NOTICE.txt"_s, ParakeetIntegrityReason::hashMismatch, 0};
    // Kind and log code are checked apart because their words can differ: installedTreeInvalid
    // logs file_set_mismatch.
    struct Case {
        Nemotron3ModelError error;
        QString logCode;
        Nemotron3ModelError::Kind kind;
    };
    const Case cases[] = {
        {Nemotron3ModelError::unpackFailed(9), u"unpack_failed status=9"_s, Nemotron3ModelError::Kind::unpackFailed},
        {Nemotron3ModelError::unpackFailed(-2), u"unpack_failed status=-2"_s,
         Nemotron3ModelError::Kind::unpackFailed},
        {Nemotron3ModelError::integrityRefused(issue), u"integrity_refused "_s + issue.logFields(),
         Nemotron3ModelError::Kind::integrityRefused},
        {Nemotron3ModelError::archiveSizeMismatch(), u"archive_size_mismatch"_s,
         Nemotron3ModelError::Kind::archiveSizeMismatch},
        {Nemotron3ModelError::archiveChecksumMismatch(), u"archive_sha256_mismatch"_s,
         Nemotron3ModelError::Kind::archiveChecksumMismatch},
        {Nemotron3ModelError::installedTreeInvalid(), u"file_set_mismatch"_s,
         Nemotron3ModelError::Kind::installedTreeInvalid},
    };
    // One user text is shared by all the kinds in the table; the log code is what tells them
    // apart.
    const QString userText = Nemotron3ModelError::installedTreeInvalid().userText();
    EXPECT_EQ(userText, u"The model on the server has changed. Try the download again."_s);
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.logCode(), c.logCode);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.userText(), userText) << c.logCode.toStdString();
    }
    // The table takes its expected text from logFields() and would follow a change there, so the
    // complete line is spelled out once.
    EXPECT_EQ(Nemotron3ModelError::integrityRefused(issue).logCode(),
              u"integrity_refused file=Nemotron3Diarizer/NOTICE.txt check=sha256 reason=sha256_mismatch"_s);
}

TEST(Nemotron3ModelError, isEqualForTheSameCaseAndPayload) {
    const ParakeetIntegrityIssue issue {u"a"_s, ParakeetIntegrityReason::unreadable, 5};
    // A copy that differs in errorCode alone must compare unequal, so equality has to reach into
    // the issue and not stop at the kind.
    ParakeetIntegrityIssue otherCode = issue;
    otherCode.errorCode = 13;
    EXPECT_EQ(Nemotron3ModelError::unpackFailed(3), Nemotron3ModelError::unpackFailed(3));
    EXPECT_FALSE(Nemotron3ModelError::unpackFailed(3) == Nemotron3ModelError::unpackFailed(4));
    EXPECT_EQ(Nemotron3ModelError::integrityRefused(issue), Nemotron3ModelError::integrityRefused(issue));
    EXPECT_FALSE(Nemotron3ModelError::integrityRefused(issue) == Nemotron3ModelError::integrityRefused(otherCode));
    EXPECT_FALSE(Nemotron3ModelError::archiveSizeMismatch() == Nemotron3ModelError::archiveChecksumMismatch());
}

TEST(Nemotron3VerifiedMarker, roundTripsAndRefusesMissingOrMistypedKeys) {
    const Nemotron3ModelStore::VerifiedMarker marker {1, u"a.zip"_s, digitsOf('a'), digitsOf('b')};
    EXPECT_EQ(Nemotron3ModelStore::VerifiedMarker::fromJson(marker.toJson()), marker);
    // Key order and the unknown key "x" do not matter, and version 2 is parsed like version 1:
    // reading a marker does not judge its version.
    EXPECT_EQ(Nemotron3ModelStore::VerifiedMarker::fromJson(
                  R"({"manifestIdentity":"m","archiveSHA256":"s","schemaVersion":2,"archiveName":"n","x":1})"),
              (Nemotron3ModelStore::VerifiedMarker {2, u"n"_s, u"s"_s, u"m"_s}));
    // First come inputs that are not a JSON object, then one case for each of the four keys left
    // out, then wrong types. "1" as a string and 1.5 are both refused as a version, so the number
    // must be whole.
    const char* refused[] = {
        "",
        "not json",
        "[1]",
        R"({"archiveName":"n","archiveSHA256":"s","manifestIdentity":"m"})",
        R"({"schemaVersion":1,"archiveSHA256":"s","manifestIdentity":"m"})",
        R"({"schemaVersion":1,"archiveName":"n","manifestIdentity":"m"})",
        R"({"schemaVersion":1,"archiveName":"n","archiveSHA256":"s"})",
        R"({"schemaVersion":"1","archiveName":"n","archiveSHA256":"s","manifestIdentity":"m"})",
        R"({"schemaVersion":1.5,"archiveName":"n","archiveSHA256":"s","manifestIdentity":"m"})",
        R"({"schemaVersion":1,"archiveName":7,"archiveSHA256":"s","manifestIdentity":"m"})",
        R"({"schemaVersion":1,"archiveName":"n","archiveSHA256":null,"manifestIdentity":"m"})",
        R"({"schemaVersion":1,"archiveName":"n","archiveSHA256":"s","manifestIdentity":["m"]})",
    };
    for (const char* json : refused)
        EXPECT_FALSE(Nemotron3ModelStore::VerifiedMarker::fromJson(json)) << json;
}

TEST(SpeakerModelLastCheck, startsNotCheckedAndKeepsTheLastValueAcrossThreads) {
    SpeakerModelLastCheck lastCheck;
    EXPECT_EQ(lastCheck.value(), u"not_checked"_s);
    // join() returns after set() has finished, so the read below is certain to see the other
    // thread's value.
    std::thread writer([&] { lastCheck.set(u"installed"_s); });
    writer.join();
    EXPECT_EQ(lastCheck.value(), u"installed"_s);
}
