/*
 * Builds small zip archives in a temporary folder and checks what checkZipArchiveEntries and
 * runUnzip do with them: which ones unpack, which are refused, and with which error. The archives
 * come from ZipWriter, from the real zip tool, or from bytes patched by hand. Most refusal tests
 * compare the exact user text and then confirm that the staging folder, the canary beside it and
 * the archive are all that exists. Other tests plant entries in the staging folder, inject read
 * errors, understate sizes or set environment variables around a real unzip run. The fixture
 * supplies the paths and the FaultInjectingFileOps the calls go through, and the parameterised
 * suites derive from it.
 */
#include "models/ArchiveExtraction.h"
#include "support/HangBound.h"

#include "core/FileTree.h"
#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/ModelCatalogue.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Must stay the first of these constants: the ones below are built from it at program start, in
// the order they are written.
const QString kExtractionFailed = u"Extraction failed: "_s;
const QString kOutside = kExtractionFailed + u"the archive holds an entry outside its folder"_s;
const QString kLinkOrSpecial = kExtractionFailed + u"the archive holds a link or special file"_s;
const QString kUnusableName = kExtractionFailed + u"the archive holds an entry with an unusable name"_s;
const QString kEncrypted = kExtractionFailed + u"the archive holds an encrypted entry"_s;
const QString kDamaged = kExtractionFailed + u"the archive is damaged"_s;

// Every entry under `folder` as "<type> <relative path>" (d, f, l or o for
// anything else, never following links), sorted.
QStringList archiveTestTree(const QString& folder) {
    // The System filter is what makes the iterator report FIFOs, sockets, devices and dangling
    // links; without it a planted or wrongly unpacked one would be missing from the result and a
    // test could pass by mistake.
    QStringList tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        // lstat describes the link itself, so a link to a folder is reported as "l", not as the
        // "d" that stat would give.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            throw std::runtime_error("cannot lstat a test file");
        const char type = S_ISLNK(info.st_mode) ? 'l' : S_ISDIR(info.st_mode) ? 'd' : S_ISREG(info.st_mode) ? 'f' : 'o';
        tree << QChar::fromLatin1(type) + u' ' + QDir(folder).relativeFilePath(path);
    }
    // The iterator gives no fixed order. After sorting, "d" lines come before "f" lines, so
    // expected lists must be written that way or be sorted too.
    tree.sort();
    return tree;
}

// Runs `program` in `folder`; its exit code and merged output.
std::pair<int, QByteArray> archiveTestRun(const QString& folder, const QString& program, const QStringList& arguments,
                                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setWorkingDirectory(folder);
    // Error output is merged in so that readAll returns it together with the standard output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that cannot be started, hangs past the bound or crashes ends the test here. A
    // plain non-zero exit code is not an error at this point; it goes back to the caller to judge.
    if (!process.waitForFinished(kHangBoundMs) || process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("a test tool did not finish");
    return {process.exitCode(), process.readAll()};
}

// The user text of the extractionFailed ModelError that `run` throws.
QString archiveTestFailure(const std::function<void()>& run) {
    // Only ModelError is caught. A PosixError or another exception passes through and fails the
    // test, so a read error cannot be mistaken for a refusal.
    try {
        run();
    } catch (const ModelError& error) {
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a QString.
        EXPECT_EQ(error.kind(), ModelError::Kind::extractionFailed);
        return error.userText();
    }
    ADD_FAILURE() << "no ModelError was thrown";
    return {};
}

// Stored bytes that do not compress away, so deflate has real work.
QByteArray archiveTestNoise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        // A linear congruential generator in unsigned arithmetic, which wraps modulo 2^32 by
        // definition. The same seed gives the same bytes on each run, and the top byte is taken
        // because the low bits of such a generator repeat quickly. Seed 7 becomes 3429651764,
        // whose top byte is 204.
        seed = seed * 1'103'515'245u + 12'345u;
        byte = char(seed >> 24);
    }
    return bytes;
}

// An empty staging folder with a canary file beside it, as the model store
// has the installed models beside its staging folder.
class ArchiveExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        // unzip runs with this folder as its target, and expectNothingUnpacked lists it as "d
        // stage", so it has to exist before each test body.
        ASSERT_TRUE(QDir().mkpath(destination()));
        // The tests compare the content with "original" later; the refused entries named
        // "../canary" would overwrite exactly this file if they were unpacked from the staging
        // folder.
        writeFileBytes(canary(), "original");
    }

    QString archive() const { return root.file(u"model.zip"_s); }
    QString destination() const { return root.file(u"stage"_s); }
    QString canary() const { return root.file(u"canary"_s); }
    // Passes no bounds, so runUnzip works with its default ones; tests about bounds call runUnzip
    // directly.
    void unzip() { runUnzip(files, archive(), destination()); }

    // Unzip never ran, or ran and changed nothing.
    void expectNothingUnpacked() {
        EXPECT_EQ(archiveTestTree(destination()), QStringList());
        EXPECT_EQ(readFileBytes(canary()), "original");
        // The whole root is compared, so a test must delete its "source" folder before it calls
        // this, and the archive must exist as "model.zip".
        EXPECT_EQ(archiveTestTree(root.path()), QStringList({u"d stage"_s, u"f canary"_s, u"f model.zip"_s}));
    }

    // QTemporaryDir cannot remove names that are not UTF-8.
    void TearDown() override { removeFileTree(files, destination()); }

    // Holds the archive, the staging folder and the canary, so that whatever escapes the staging
    // folder by one level still lands where the tests can see it.
    TempDir root;
    // Shared by the calls under test and the clean-up. Its counters and its list of opened paths
    // run over the whole test, while the helpers that write test files do not go through it.
    FaultInjectingFileOps files;
};

TEST_F(ArchiveExtraction, unpacksNestedFoldersWithExactlyTheirFilesAndContents) {
    const QString source = root.file(u"source"_s);
    // Noise and the repeated word in vocab.txt cover both ends of deflate: data it can hardly
    // shrink and data it shrinks well.
    const QByteArray weights = archiveTestNoise(300'000, 7);
    writeFileBytes(source + u"/VirevidSmall-q8_0/config.json"_s, R"({"layers": 12})");
    writeFileBytes(source + u"/VirevidSmall-q8_0/weights/part-1.bin"_s, weights);
    writeFileBytes(source + u"/VirevidSmall-q8_0/tokenizer/vocab.txt"_s, QByteArray("word\n").repeated(2'000));
    // A folder without files exists only as an entry of its own in the archive, so it shows
    // whether folder entries are unpacked and not just created on the way to a file.
    ASSERT_TRUE(QDir().mkpath(source + u"/VirevidSmall-q8_0/empty"_s));
    // Runs inside the source folder so that the stored names start at the model folder and carry
    // nothing of the temporary path.
    ASSERT_EQ(archiveTestRun(source, u"/usr/bin/zip"_s, {u"-rq"_s, archive(), u"VirevidSmall-q8_0"_s}).first, 0);

    unzip();

    EXPECT_EQ(archiveTestTree(destination()),
              QStringList({u"d VirevidSmall-q8_0"_s, u"d VirevidSmall-q8_0/empty"_s, u"d VirevidSmall-q8_0/tokenizer"_s,
                           u"d VirevidSmall-q8_0/weights"_s, u"f VirevidSmall-q8_0/config.json"_s,
                           u"f VirevidSmall-q8_0/tokenizer/vocab.txt"_s, u"f VirevidSmall-q8_0/weights/part-1.bin"_s}));
    const QString model = destination() + u"/VirevidSmall-q8_0"_s;
    EXPECT_EQ(readFileBytes(model + u"/config.json"_s), R"({"layers": 12})");
    EXPECT_EQ(readFileBytes(model + u"/weights/part-1.bin"_s), weights);
    EXPECT_EQ(readFileBytes(model + u"/tokenizer/vocab.txt"_s), QByteArray("word\n").repeated(2'000));
    EXPECT_EQ(readFileBytes(canary()), "original");
}

struct RefusedArchiveCase {
    // Becomes the test name as well, so it must be unique within the suite and hold only letters,
    // digits and underscores.
    const char* label;
    std::vector<ZipWriter::Entry> entries;
    QString userText;
};

// GoogleTest finds this by argument type and prints the label; otherwise it would dump the raw
// bytes of the struct when a case fails.
void PrintTo(const RefusedArchiveCase& c, std::ostream* os) { *os << c.label; }

// The high byte of versionMadeBy is the host system and the low byte the format version: (3 << 8)
// | 20 says Unix and 2.0. The default mode 0100644 is an ordinary file, so a case changes just the
// part it is about. The content "overwritten" differs from the canary's, which exposes an entry
// that escapes.
ZipWriter::Entry archiveTestEntry(QByteArray name, quint32 unixMode = 0100644, quint16 versionMadeBy = (3 << 8) | 20) {
    ZipWriter::Entry entry = ZipWriter::file(std::move(name), "overwritten", unixMode);
    entry.versionMadeBy = versionMadeBy;
    return entry;
}

// The refused entry between harmless ones, so the walk must go past the first.
RefusedArchiveCase archiveTestRefusedCase(const char* label, ZipWriter::Entry entry, const QString& userText) {
    return {label, {ZipWriter::file("weights/a.bin", "a"), std::move(entry), ZipWriter::file("weights/b.bin", "b")},
            userText};
}

std::vector<RefusedArchiveCase> archiveTestRefusedCases() {
    // Plain 20 leaves the host byte at 0, the FAT host, while the mode still says link. The data
    // of a link entry is its target, here the canary.
    ZipWriter::Entry fatLink = archiveTestEntry("current", 0120600, 20);
    fatLink.data = "../canary";
    ZipWriter::Entry encrypted = archiveTestEntry("weights/secret.bin");
    // Bit 0 of the flags marks an encrypted entry. Only the flag is set, so the refusal must come
    // from the header and not from a failed decryption.
    encrypted.flags = 1;
    ZipWriter::Entry unicodePath = archiveTestEntry("canary");
    // The header name alone is harmless; the field names a place outside. A check that looked only
    // at the header would let this one through.
    unicodePath.centralExtra = ZipWriter::unicodePathField("canary", "../canary");
    // Any ".." part is expected to be refused, wherever it stands and whichever slash surrounds
    // it: "a/.." leads back to the folder itself and "a/../../canary" one level above it, yet both
    // get the same text. The name with a NUL is given its length of 16, since the array would
    // otherwise end at "ok" and the case would test an ordinary name.
    return {
        archiveTestRefusedCase("absoluteSlash", archiveTestEntry("/etc/x"), kOutside),
        archiveTestRefusedCase("absoluteBackslash", archiveTestEntry("\\x"), kOutside),
        archiveTestRefusedCase("driveLetter", archiveTestEntry("C:x"), kOutside),
        archiveTestRefusedCase("driveLetterLowerCase", archiveTestEntry("d:\\x"), kOutside),
        archiveTestRefusedCase("parentFirst", archiveTestEntry("../canary"), kOutside),
        archiveTestRefusedCase("parentNested", archiveTestEntry("a/../../canary"), kOutside),
        archiveTestRefusedCase("parentBackslashes", archiveTestEntry("a\\..\\x"), kOutside),
        archiveTestRefusedCase("parentMixedSeparators", archiveTestEntry("a/..\\..\\canary"), kOutside),
        archiveTestRefusedCase("parentLast", archiveTestEntry("a/.."), kOutside),
        archiveTestRefusedCase("parentFolder", ZipWriter::folder("../x/"), kOutside),
        archiveTestRefusedCase("emptyName", archiveTestEntry(""), kUnusableName),
        archiveTestRefusedCase("nulInName", archiveTestEntry(QByteArray("ok\0/../../canary", 16)), kUnusableName),
        archiveTestRefusedCase("unixLink", archiveTestEntry("current", 0120777), kLinkOrSpecial),
        // Info-ZIP makes links for these hosts too.
        archiveTestRefusedCase("atariHostLink", archiveTestEntry("current", 0120777, (5 << 8) | 20), kLinkOrSpecial),
        archiveTestRefusedCase("vmsHostLink", archiveTestEntry("current", 0120777, (2 << 8) | 20), kLinkOrSpecial),
        archiveTestRefusedCase("fatHostLink", fatLink, kLinkOrSpecial),
        archiveTestRefusedCase("characterDevice", archiveTestEntry("tty", 0020644), kLinkOrSpecial),
        archiveTestRefusedCase("blockDevice", archiveTestEntry("disk", 0060644), kLinkOrSpecial),
        archiveTestRefusedCase("fifo", archiveTestEntry("pipe", 0010644), kLinkOrSpecial),
        archiveTestRefusedCase("socket", archiveTestEntry("socket", 0140644), kLinkOrSpecial),
        archiveTestRefusedCase("encrypted", encrypted, kEncrypted),
        // unzip writes under the Unicode path field's name, not the header's.
        archiveTestRefusedCase("unicodePathOutside", unicodePath, kOutside),
        // A listing read line by line shows "notes", "" and stops at two
        // names, never reaching the third entry.
        {"lineFeedHidesNextEntry",
         {ZipWriter::file("notes\n", "n"), archiveTestEntry("../canary")},
         kOutside},
        {"refusedEntryLast",
         {ZipWriter::file("a", "a"), ZipWriter::file("b", "b"), archiveTestEntry("../canary")},
         kOutside},
    };
}

class RefusedArchive : public ArchiveExtraction, public ::testing::WithParamInterface<RefusedArchiveCase> {};

TEST_P(RefusedArchive, isRefusedBeforeUnzipRuns) {
    ZipWriter writer;
    writer.entries = GetParam().entries;
    writer.write(archive());
    // The direct call shows that the entry check alone finds the problem; the call after it shows
    // that runUnzip performs that check and stops with the same text before unpacking.
    EXPECT_EQ(archiveTestFailure([&] { checkZipArchiveEntries(files, archive()); }), GetParam().userText);
    EXPECT_EQ(archiveTestFailure([&] { unzip(); }), GetParam().userText);
    expectNothingUnpacked();
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusedArchive, ::testing::ValuesIn(archiveTestRefusedCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveExtraction, refusesALinkStoredByZipEvenOneToAFileBesideIt) {
    const QString source = root.file(u"source"_s);
    writeFileBytes(source + u"/model/weights.bin"_s, "weights");
    // The target is a file inside the same folder, so the link leads nowhere outside; it is
    // refused for being a link at all.
    ASSERT_EQ(::symlink("weights.bin", QFile::encodeName(source + u"/model/current.bin"_s).constData()), 0);
    // The y option stores the link as a link. Without it zip would follow the link and store a
    // second ordinary file, and there would be nothing to refuse.
    ASSERT_EQ(archiveTestRun(source, u"/usr/bin/zip"_s, {u"-ryq"_s, archive(), u"model"_s}).first, 0);
    QDir(source).removeRecursively();

    EXPECT_EQ(archiveTestFailure([&] { unzip(); }), kLinkOrSpecial);
    expectNothingUnpacked();
}

// Names near the refused ones that unzip unpacks in place: an over-broad
// check would refuse good archives.
TEST_F(ArchiveExtraction, unpacksNamesThatOnlyLookLikeEscapes) {
    // None of these names has a part that is exactly "..": "a..b", "..a", "a.." and "..." merely
    // contain dots. "1:x" has a colon after a digit, which is no drive letter.
    ZipWriter writer;
    for (const char* name : {"a..b", "..a", "a../b", "...", ".hidden", "x/.../y", "1:x", "line\nfeed"})
        writer.entries.push_back(ZipWriter::file(name, name));
    writer.entries.push_back(ZipWriter::folder("folder/"));
    // Windows' zip tools leave the Unix half of the attributes empty.
    ZipWriter::Entry ntfs = ZipWriter::file("ntfs.bin", "ntfs", 0);
    ntfs.versionMadeBy = (11 << 8) | 20;
    // The value fits in the low 16 bits, so the upper half, where the Unix mode would be, is zero.
    // Such an entry has no file type and must count as an ordinary file.
    ntfs.externalAttributes = 0x20;
    writer.entries.push_back(ntfs);
    // unzip writes under the Unicode path field's name, not the header's.
    ZipWriter::Entry renamed = ZipWriter::file("renamed", "renamed");
    renamed.centralExtra = ZipWriter::unicodePathField("renamed", "sub/renamed");
    // The local header carries the same name as the Unicode field, while the central header keeps
    // "renamed". The file is expected under "sub".
    renamed.localName = "sub/renamed";
    writer.entries.push_back(renamed);
    writer.write(archive());

    unzip();

    // unzip drops the line feed from the name, so "line\nfeed" arrives as "linefeed". The folders
    // "a..", "x" and "sub" have no entries of their own; unzip makes them for the files inside.
    QStringList expected = {u"d folder"_s, u"d sub"_s,    u"d x"_s,         u"d x/..."_s,       u"f ..."_s,
                            u"f ..a"_s,    u"f .hidden"_s, u"f 1:x"_s,      u"f a..b"_s,        u"d a.."_s,
                            u"f a../b"_s,  u"f linefeed"_s, u"f ntfs.bin"_s, u"f sub/renamed"_s, u"f x/.../y"_s};
    expected.sort();
    EXPECT_EQ(archiveTestTree(destination()), expected);
    EXPECT_EQ(readFileBytes(destination() + u"/a../b"_s), "a../b");
    EXPECT_EQ(readFileBytes(canary()), "original");
}

// QString cannot hold these names, so the walk after unzip reads them as bytes.
TEST_F(ArchiveExtraction, unpacksFileNamesThatAreNotUtf8AndRefusesSuchFolders) {
    ZipWriter writer;
    writer.entries = {ZipWriter::file("caf\x82.txt", "coffee")};
    writer.write(archive());
    unzip();
    // Reads the name back from the folder and does not assume the stored byte survives, because
    // unzip may map it to another character set. The test needs only one name that is not valid
    // UTF-8.
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, destination());
    ASSERT_TRUE(names && names->size() == 1);
    EXPECT_FALSE(QUtf8StringView(names->front()).isValidUtf8());
    const QByteArray path = QFile::encodeName(destination()) + '/' + names->front();
    const int fd = files.open(path.constData(), O_RDONLY | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    QByteArray content;
    EXPECT_EQ(readToEnd(files, fd, content), 0);
    files.close(fd);
    EXPECT_EQ(content, "coffee");
    // The second half needs an empty folder again, or the coffee file from the first half would
    // still be there during the next walk.
    ASSERT_EQ(removeFileTree(files, destination()), 0);
    ASSERT_TRUE(QDir().mkpath(destination()));

    // The same byte now stands in a folder name. Files with such names are accepted, folders are
    // refused.
    writer.entries = {ZipWriter::file("caf\x82/coffee.txt", "coffee")};
    writer.write(archive());
    EXPECT_EQ(archiveTestFailure([&] { unzip(); }),
              kExtractionFailed + u"the archive holds a folder whose name is not UTF-8"_s);
}

TEST_F(ArchiveExtraction, readsTheZip64EndRecordsAndEntryFields) {
    ZipWriter writer;
    // Writes the archive with ZIP64 end records, and one entry below with ZIP64 fields, although
    // the contents are only a few bytes; no archive of several gigabytes is needed.
    writer.zip64EndRecords = true;
    writer.entries = {ZipWriter::folder("model/"), ZipWriter::file("model/a.bin", "alpha")};
    ZipWriter::Entry large = ZipWriter::file("model/b.bin", "bravo");
    large.zip64Fields = true;
    writer.entries.push_back(large);
    writer.write(archive());

    unzip();
    EXPECT_EQ(archiveTestTree(destination()), QStringList({u"d model"_s, u"f model/a.bin"_s, u"f model/b.bin"_s}));
    EXPECT_EQ(readFileBytes(destination() + u"/model/b.bin"_s), "bravo");

    // The classic fields are saturated: only a walk from the ZIP64 record finds this entry.
    writer.entries.push_back(archiveTestEntry("../canary"));
    writer.write(archive());
    EXPECT_EQ(archiveTestFailure([&] { checkZipArchiveEntries(files, archive()); }), kOutside);
}

struct DamagedArchiveCase {
    const char* label;
    // Builds the bytes when the test runs, so registering the cases costs nothing and each test
    // gets a fresh copy.
    std::function<QByteArray()> bytes;
};

void PrintTo(const DamagedArchiveCase& c, std::ostream* os) { *os << c.label; }

// The zip format stores numbers in little-endian order, and qToLittleEndian writes to any address,
// so a field need not be aligned. The caller must keep the field inside the array.
void archiveTestPatch16(QByteArray& bytes, qsizetype at, quint16 value) { qToLittleEndian(value, bytes.data() + at); }
void archiveTestPatch32(QByteArray& bytes, qsizetype at, quint32 value) { qToLittleEndian(value, bytes.data() + at); }

ZipWriter archiveTestHarmless() {
    ZipWriter writer;
    // archiveTestPatched finds the last header by the length of the name "model/b.bin", and
    // PlantedEntry expects "bravo" in that file. Changing the last entry means changing both.
    writer.entries = {ZipWriter::file("model/a.bin", "alpha"), ZipWriter::file("model/b.bin", "bravo")};
    return writer;
}

// The harmless archive with one field changed: `at` counts from the start
// of the end record, or of the last central header when `inHeader`.
QByteArray archiveTestPatched(qsizetype at, quint32 value, int width, bool inHeader = false) {
    QByteArray bytes = archiveTestHarmless().bytes();
    // The end record without a comment is 22 bytes, so it starts that far from the end of the
    // archive.
    const qsizetype end = bytes.size() - 22;
    // A central header has 46 fixed bytes and then its name. With the 11 bytes of "model/b.bin"
    // the last one starts 22 + 46 + 11 = 79 bytes before the end of the file. This holds only
    // while that entry has no extra field and no comment.
    const qsizetype base = inHeader ? end - 46 - qsizetype(qstrlen("model/b.bin")) : end;
    if (width == 2)
        archiveTestPatch16(bytes, base + at, quint16(value));
    else
        archiveTestPatch32(bytes, base + at, value);
    return bytes;
}

std::vector<DamagedArchiveCase> archiveTestDamagedCases() {
    // Offsets in the end record: 4 is the disk number, 12 the directory size, 16 the directory
    // offset, 20 the comment length. In the central header 0 is the signature, 28 the name length,
    // 42 the local header offset. commentLongerThanFile, for example, announces 5 comment bytes
    // after a record that is followed by none.
    return {
        {"empty", [] { return QByteArray(); }},
        {"garbage", [] { return QByteArray("this is not a zip archive\n").repeated(400); }},
        {"endRecordCut", [] { return archiveTestHarmless().bytes().chopped(10); }},
        {"secondHalfMissing", [] { const QByteArray b = archiveTestHarmless().bytes(); return b.first(b.size() / 2); }},
        {"countTooHigh", [] { ZipWriter w = archiveTestHarmless(); w.recordedEntryCount = 3; return w.bytes(); }},
        {"countHidesLastEntry",
         [] {
             ZipWriter w = archiveTestHarmless();
             w.entries.push_back(archiveTestEntry("../canary"));
             // Three entries are written but two are announced. The expected text is the one for
             // damage, not for an escaping entry, so the mismatch has to be noticed and not
             // silently cut the walk short.
             w.recordedEntryCount = 2;
             return w.bytes();
         }},
        {"secondDisk", [] { return archiveTestPatched(4, 1, 2); }},
        {"directoryOffsetPastEnd", [] { return archiveTestPatched(16, 0x7FFFFFFF, 4); }},
        {"directoryOffsetLeavesGap", [] { return archiveTestPatched(16, 1, 4); }},
        {"directorySizeTooLarge", [] { return archiveTestPatched(12, 4096, 4); }},
        {"commentLongerThanFile", [] { return archiveTestPatched(20, 5, 2); }},
        {"saturatedOffsetWithoutZip64", [] { return archiveTestPatched(16, 0xFFFFFFFF, 4); }},
        {"headerSignatureWrong", [] { return archiveTestPatched(0, 0x02014b51, 4, true); }},
        {"nameRunsPastDirectory", [] { return archiveTestPatched(28, 400, 2, true); }},
        {"localHeaderPastDirectory", [] { return archiveTestPatched(42, 0x100000, 4, true); }},
        {"saturatedLocalOffsetWithoutZip64Field", [] { return archiveTestPatched(42, 0xFFFFFFFF, 4, true); }},
        {"extraFieldCut",
         [] {
             ZipWriter w = archiveTestHarmless();
             // A two-byte id, then a length of 9, then only 3 bytes. The literal is split because
             // "abc" are hexadecimal digits and would be swallowed by the escape before them; the
             // explicit 7 keeps the zero byte.
             w.entries[1].centralExtra = QByteArray("\x01\x02\x09\x00" "abc", 7);
             return w.bytes();
         }},
        {"zip64RecordDisagrees",
         [] {
             ZipWriter w = archiveTestHarmless();
             w.zip64EndRecords = true;
             QByteArray bytes = w.bytes();
             // A classic count that is not saturated and not the ZIP64 one.
             archiveTestPatch16(bytes, bytes.size() - 22 + 10, 1);
             // Offset 8 is the count for this disk and 10 the total. Both become 1, so the classic
             // record agrees with itself and contradicts only the ZIP64 record, which counts 2.
             archiveTestPatch16(bytes, bytes.size() - 22 + 8, 1);
             return bytes;
         }},
    };
}

class DamagedArchive : public ArchiveExtraction, public ::testing::WithParamInterface<DamagedArchiveCase> {};

TEST_P(DamagedArchive, isRefusedAsDamaged) {
    writeFileBytes(archive(), GetParam().bytes());
    // Most of these bytes would also make unzip fail, so the direct call is what proves that the
    // check itself recognises the damage.
    EXPECT_EQ(archiveTestFailure([&] { checkZipArchiveEntries(files, archive()); }), kDamaged);
    EXPECT_EQ(archiveTestFailure([&] { unzip(); }), kDamaged);
    expectNothingUnpacked();
}

INSTANTIATE_TEST_SUITE_P(Archives, DamagedArchive, ::testing::ValuesIn(archiveTestDamagedCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveExtraction, aZipArchiveCutShortFailsAsExtraction) {
    const QString source = root.file(u"source"_s);
    writeFileBytes(source + u"/model/weights.bin"_s, archiveTestNoise(100'000, 3));
    ASSERT_EQ(archiveTestRun(source, u"/usr/bin/zip"_s, {u"-rq"_s, archive(), u"model"_s}).first, 0);
    QDir(source).removeRecursively();
    QByteArray bytes = readFileBytes(archive());
    // 40 bytes take away the 22-byte end record and the last 18 bytes of the directory before it.
    writeFileBytes(archive(), bytes.first(bytes.size() - 40));

    // The text is deliberately left open here; the helper itself still checks that a ModelError of
    // the kind extractionFailed is thrown.
    archiveTestFailure([&] { unzip(); });
    expectNothingUnpacked();
}

// Entries with long names, for which unzip prints a line each. With `badCrc`
// their data fail their CRC: the directory passes, and unzip exits with 2.
ZipWriter archiveTestManyEntries(int count, const QByteArray& namePrefix, bool badCrc) {
    ZipWriter writer;
    for (int i = 0; i < count; ++i) {
        // Each name has 69 to 71 bytes, so 700 of them come to 49,590 bytes. The remainder up to
        // the 64 KiB of a Linux pipe comes from the folder path and the words unzip prints around
        // each name.
        ZipWriter::Entry entry = ZipWriter::file(namePrefix + QByteArray::number(i) + QByteArray(60, 'n'), "hello");
        if (badCrc)
            entry.crc = 1;
        writer.entries.push_back(entry);
    }
    return writer;
}

// Stopping at the kept bytes would leave unzip blocked on the full pipe, or
// killed by SIGPIPE once it is closed.
TEST_F(ArchiveExtraction, aRunThatPrintsMoreThanAPipeHoldsSucceeds) {
    archiveTestManyEntries(700, "weights-", false).write(archive());
    unzip();
    // The entries lie directly in the staging folder, so the tree has one line for each and none
    // for folders.
    EXPECT_EQ(archiveTestTree(destination()).size(), 700);
}

// What unzip prints, run apart from runUnzip with the same arguments.
QByteArray archiveTestUnzipOutput(const QString& archive, const QString& destination) {
    // Callers pass only archives that make unzip fail, as the check of the exit code below
    // requires.
    const auto [code, output] = archiveTestRun(destination, u"/usr/bin/unzip"_s, {u"-o"_s, archive, u"-d"_s, destination});
    EXPECT_NE(code, 0);
    LinuxFileOps real;
    // Whatever the control run unpacked is removed, so that the run under test starts from an
    // empty folder as well.
    if (removeFileTree(real, destination) != 0 || !QDir().mkpath(destination))
        throw std::runtime_error("cannot empty the destination");
    return output;
}

// However much unzip prints, and whatever paths it names, the user reads a
// fixed text and the log one redacted line.
TEST_F(ArchiveExtraction, aFailedRunShowsAFixedTextAndLogsOneRedactedLine) {
    archiveTestManyEntries(700, "weights-", true).write(archive());
    const QByteArray printed = archiveTestUnzipOutput(archive(), destination());
    // Proves that the output really exceeds a pipe's 64 KiB and contains the temporary path.
    // Without these two checks the assertions on the log line could pass with nothing to cut or
    // redact.
    ASSERT_GT(printed.size(), 64 * 1024);
    ASSERT_TRUE(printed.contains(QFile::encodeName(root.path())));

    // Created after the control run, so the single line counted below can only come from runUnzip.
    LogCapture log;
    EXPECT_EQ(archiveTestFailure([&] { unzip(); }), kDamaged);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    // output_bytes is 4096 although more than 65,536 bytes were printed: the number gives the
    // bytes that were kept, not the whole output.
    EXPECT_TRUE(lines.front().startsWith(u"[ArchiveExtraction] unzip failed: status=2 output_bytes=4096 last_line=\""_s))
        << lines.front().toStdString();
    EXPECT_FALSE(lines.front().contains(root.path()));
    EXPECT_LT(lines.front().size(), 300);
}

TEST(UnzipLogExcerpt, isTheLastLineRedactedCleanedAndCut) {
    struct Case {
        const char* label;
        QByteArray kept;
        QString expected;
    };
    // Folder names in a path become an ellipsis while the file name stays. Control characters,
    // quotes and backslashes each turn into one question mark, so the excerpt cannot break out of
    // the quoted field or the log line. 500 characters are cut to 200 plus an ellipsis, and a line
    // of mere spaces does not count as the last line.
    const Case cases[] = {
        {"lastLine", "Archive:  x.zip\n  error: invalid compressed data\n\n", u"error: invalid compressed data"_s},
        {"path", "At least one error was detected in /srv/cache/model.zip.",
         u"At least one error was detected in /…/…/model.zip."_s},
        {"controls", "bad \x1b[31mname\t\"q\" \\x", u"bad ?[31mname??q? ?x"_s},
        {"notUtf8", "caf\xe9", u"caf\ufffd"_s},
        {"long", QByteArray(500, 'n'), QString(200, u'n') + u'…'},
        {"empty", "", QString()},
        {"blankLines", "\n \n", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(unzipLogExcerpt(c.kept), c.expected);
    }
}

// Every entry's declared unpacked size in the archive's headers (local and
// central) set to `declared`: a deflated entry then inflates to more than
// its header says.
void archiveTestUnderstateSizes(const QString& archive, quint32 declared) {
    QByteArray bytes = readFileBytes(archive);
    const auto patch = [&](QByteArrayView signature, qsizetype field) {
        // Patches wherever the signature occurs, not just at real headers, so it suits only
        // archives whose compressed data does not contain those four bytes.
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
            qToLittleEndian<quint32>(declared, bytes.data() + at + field);
    };
    // The unpacked size lies at offset 24 of a central header and at 22 of a local one. Both are
    // changed so that the two headers agree on the false size; the compressed sizes stay true.
    patch("PK\x01\x02", 24);
    patch("PK\x03\x04", 22);
    writeFileBytes(archive, bytes);
}

// Deflated zeros compress to almost nothing, the shape of a zip bomb.
void archiveTestZipZeros(const QString& root, const QString& archive, const QStringList& names, qsizetype size) {
    const QString source = root + u"/source"_s;
    for (const QString& name : names)
        writeFileBytes(source + u'/' + name, QByteArray(size, '\0'));
    // A failed ASSERT returns only from this helper. The calling test goes on and then fails on
    // the missing archive.
    ASSERT_EQ(archiveTestRun(source, u"/usr/bin/zip"_s, QStringList {u"-q"_s, archive} + names).first, 0);
    QDir(source).removeRecursively();
}

TEST_F(ArchiveExtraction, declaredSizesAreCheckedAgainstTheLayoutAndTheFreeSpaceBeforeUnzipRuns) {
    ZipWriter writer;
    writer.entries.push_back(ZipWriter::file("model/a.bin", QByteArray(600, 'a')));
    writer.entries.push_back(ZipWriter::file("model/b.bin", QByteArray(400, 'b')));
    writer.write(archive());
    // 600 + 400 = 1000 for the total and 600 for the largest entry. The bounds below are chosen
    // one under and exactly at that total.
    EXPECT_EQ(checkZipArchiveEntries(files, archive()).totalBytes, 1000u);
    EXPECT_EQ(checkZipArchiveEntries(files, archive()).largestEntryBytes, 600u);

    // The first bound is what the model may hold, the second the free space. 1000 declared bytes
    // exceed 999 here, while the space is ample, so only the first can be the cause.
    EXPECT_EQ(archiveTestFailure([&] { runUnzip(files, archive(), destination(), UnpackBounds {999, 10'000}); }),
              kExtractionFailed + u"the archive declares more than the model holds"_s);
    expectNothingUnpacked();
    try {
        // The bounds are swapped around: now only the free space is too small. This has an error
        // kind of its own, so archiveTestFailure, which expects extractionFailed, cannot be used.
        runUnzip(files, archive(), destination(), UnpackBounds {10'000, 999});
        ADD_FAILURE() << "unpacked past the free space";
    } catch (const ModelError& error) {
        EXPECT_EQ(error.kind(), ModelError::Kind::insufficientDiskSpace);
    }
    expectNothingUnpacked();

    // Exactly at both bounds, and with no measurement of the free space.
    runUnzip(files, archive(), destination(), UnpackBounds {1000, 1000});
    // The model folder and its two files.
    EXPECT_EQ(archiveTestTree(destination()).size(), 3);
    // Unpacks over the files of the run before. An absent free space value must not count as zero,
    // which would refuse the archive; the test passes if nothing is thrown.
    runUnzip(files, archive(), destination(), UnpackBounds {1000, std::nullopt});
}

// A header that understates its entry: unzip may write no file past the
// largest declared size, and the total written may not pass the declared
// total, however unzip itself ends.
TEST_F(ArchiveExtraction, anEntryThatUnpacksToMoreThanItsHeaderSaysIsStopped) {
    struct Case {
        const char* label;
        QStringList names;
    };
    // One entry exceeds the limit for a single file. With four entries the declared total is 4 *
    // 4096 = 16,384 bytes, so the files together have more room than one file may use, and the
    // limit per file has to hold as well.
    const Case cases[] = {
        {"oneEntry", {u"weights.bin"_s}},
        {"manyEntries", {u"a.bin"_s, u"b.bin"_s, u"c.bin"_s, u"d.bin"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // zip adds to an archive that already exists, so the entry of the previous case would
        // otherwise turn up in this one.
        QFile::remove(archive());
        archiveTestZipZeros(root.path(), archive(), c.names, 4 * 1048576);
        // Each file holds 4 MiB of zeros but is now declared as 4096 bytes, so the check before
        // unzip passes and only supervision during or after the run can catch it.
        archiveTestUnderstateSizes(archive(), 4096);
        LogCapture log;
        EXPECT_EQ(archiveTestFailure([&] { unzip(); }),
                  kExtractionFailed + u"the archive unpacks to more than it declares"_s);
        EXPECT_TRUE(log.contains(u"[ArchiveExtraction] unzip stopped: the files outgrew the sizes the archive declares"_s));
        // No file grew more than a byte past the declared size.
        QDirIterator it(destination(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            EXPECT_LE(QFileInfo(it.next()).size(), 4097);
        // Partly written files may remain after the stop, so the folder is emptied and made again
        // for the next case.
        removeFileTree(files, destination());
        QDir().mkpath(destination());
    }
}

class UnzipOptionVariable : public ArchiveExtraction, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnzipOptionVariable, doesNotChangeWhatUnzipDoes) {
    ZipWriter writer;
    writer.entries = {ZipWriter::folder("model/"), ZipWriter::file("model/weights/a.bin", "alpha")};
    writer.write(archive());
    // "-j" drops the folders: the variable does reach a plain unzip run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Goes only into the environment of the control run. unzip reads its default options from this
    // variable, so the folders disappear and a.bin lands at the top.
    environment.insert(QString::fromLatin1(GetParam()), u"-j -:"_s);
    const QString junked = root.file(u"junked"_s);
    ASSERT_TRUE(QDir().mkpath(junked));
    ASSERT_EQ(archiveTestRun(junked, u"/usr/bin/unzip"_s, {u"-o"_s, archive(), u"-d"_s, junked}, environment).first, 0);
    ASSERT_EQ(archiveTestTree(junked), QStringList({u"f a.bin"_s}));

    // Now set in the test process itself, from which a child inherits its environment by default.
    // It is restored at the end of the scope, so other tests do not see it.
    const ScopedEnvironmentVariable variable(GetParam(), QByteArray("-j -:"));
    unzip();
    // The folders are still there, so "-j" had no effect on runUnzip.
    EXPECT_EQ(archiveTestTree(destination()),
              QStringList({u"d model"_s, u"d model/weights"_s, u"f model/weights/a.bin"_s}));
}

INSTANTIATE_TEST_SUITE_P(Variables, UnzipOptionVariable, ::testing::Values("UNZIP", "UNZIPOPT"));

TEST_F(ArchiveExtraction, aFailedReadOrOpenThrowsItsErrno) {
    archiveTestHarmless().write(archive());
    struct Case {
        const char* label;
        int skip;
    };
    // The end record's read, then the next one.
    for (const Case c : {Case {"first read", 0}, Case {"second read", 1}}) {
        SCOPED_TRACE(c.label);
        // The skip count lets that many reads succeed first: 0 fails the first read, 1 the second.
        files.failNext(FileOps::Op::read, EIO, c.skip);
        try {
            unzip();
            ADD_FAILURE() << "no error";
        } catch (const PosixError& error) {
            EXPECT_EQ(error.errorNumber(), EIO);
        }
        // Both counters run on over the two rounds, so a descriptor left open on the error path of
        // either round makes them differ.
        EXPECT_EQ(files.count(FileOps::Op::close), files.count(FileOps::Op::open));
    }
    expectNothingUnpacked();

    try {
        // A missing file is reported as a PosixError with its own number and not as a damaged
        // archive.
        checkZipArchiveEntries(files, root.file(u"missing.zip"_s));
        ADD_FAILURE() << "no error";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

TEST_F(ArchiveExtraction, relativePathsAreRefusedBeforeAnythingIsOpened) {
    archiveTestHarmless().write(archive());
    // In each pair exactly one path is relative. "-d.zip" is also a name that unzip would read as
    // an option if it were passed on as it stands.
    for (const auto& [archivePath, destinationPath] :
         {std::pair {u"model.zip"_s, destination()}, std::pair {u"-d.zip"_s, destination()},
          std::pair {archive(), u"stage"_s}}) {
        SCOPED_TRACE(archivePath.toStdString() + " " + destinationPath.toStdString());
        try {
            runUnzip(files, archivePath, destinationPath);
            ADD_FAILURE() << "no error";
        } catch (const PosixError& error) {
            EXPECT_EQ(error.errorNumber(), EINVAL);
        }
    }
    // Nothing in the fixture's set-up opens files through this object, so an empty list proves
    // that the paths were rejected first.
    EXPECT_TRUE(files.openedPaths().empty());
    expectNothingUnpacked();
}

struct PlantedEntryCase {
    const char* label;
    // Follows the system calls it ends with: 0 for success, anything else stops the test before
    // unzip runs.
    std::function<int(const QByteArray& stage, const QByteArray& outside)> plant;
};

void PrintTo(const PlantedEntryCase& c, std::ostream* os) { *os << c.label; }

class PlantedEntry : public ArchiveExtraction, public ::testing::WithParamInterface<PlantedEntryCase> {};

// As if unzip had made it: the walk after unzip must find it, never follow it.
TEST_P(PlantedEntry, isRefusedAfterUnzipRuns) {
    archiveTestHarmless().write(archive());
    // Planted before runUnzip is called, since a test cannot step in between unzip and the walk
    // after it. The archive itself is harmless, so the refusal can only come from what lies in the
    // folder.
    ASSERT_EQ(GetParam().plant(QFile::encodeName(destination()), QFile::encodeName(root.path())), 0);

    EXPECT_EQ(archiveTestFailure([&] { unzip(); }), kLinkOrSpecial);
    // The unpacked content shows that unzip did run, so the refusal did not come from the check
    // before it.
    EXPECT_EQ(readFileBytes(destination() + u"/model/b.bin"_s), "bravo");
    EXPECT_EQ(readFileBytes(canary()), "original");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PlantedEntry,
    ::testing::Values(
        PlantedEntryCase {"linkToAFile",
                          [](const QByteArray& stage, const QByteArray& outside) {
                              // Points at the canary, so content written through the link would
                              // change "original".
                              return ::symlink((outside + "/canary").constData(), (stage + "/canary").constData());
                          }},
        PlantedEntryCase {"linkToAFolderDeepInside",
                          [](const QByteArray& stage, const QByteArray& outside) {
                              ::mkdir((stage + "/model").constData(), 0755);
                              ::mkdir((stage + "/model/deep").constData(), 0755);
                              // The link leads to the folder that holds the staging folder. A walk
                              // that followed it would come back to the staging folder and go
                              // round in a circle.
                              return ::symlink(outside.constData(), (stage + "/model/deep/up").constData());
                          }},
        PlantedEntryCase {"fifoInsideAFolder",
                          [](const QByteArray& stage, const QByteArray&) {
                              ::mkdir((stage + "/model").constData(), 0755);
                              // Opening a FIFO for reading normally blocks until there is a
                              // writer, so the walk has to recognise it by its type, without
                              // opening it as a file.
                              return ::mkfifo((stage + "/model/pipe").constData(), 0644);
                          }}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
