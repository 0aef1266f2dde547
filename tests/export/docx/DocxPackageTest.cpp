/*
 * Checks how DocxPackage writes, reads and corrects ZIP packages, down to single bytes. Test data
 * starts as Entry values from packageEntry(), becomes bytes through writeEntries(), and is then
 * read back by readEntries() or corrected by normalize(). Refusals are tested by damaging a good
 * package at known offsets and letting expectPackageError() compare the kind and text of the
 * exception. Two tests take their archive from the zip program instead, so the reader also meets
 * bytes that its own writer did not make. Each test builds its own data, so their order does not
 * matter.
 */
#include "export/DocxPackage.h"

#include "DocxTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds an entry whose CRC and sizes agree with `data`, so a test that wants a bad one changes a
// single field afterwards. `size` and `crc` describe the uncompressed data, `compressedSize` the
// payload. A method other than 8 leaves the payload as given, which suits only method 0.
DocxPackage::Entry packageEntry(const QByteArray& name, const QByteArray& data, quint16 method) {
    DocxPackage::Entry entry;
    entry.name = name;
    entry.versionMadeBy = 20;
    entry.versionNeeded = 20;
    entry.method = method;
    entry.time = 0x6000;
    entry.date = 0x5A21;
    entry.externalAttributes = 0x81A40000;
    entry.crc = DocxPackage::crc32(data);
    entry.size = static_cast<quint32>(data.size());
    // deflate() gives no value for empty data, so an empty part with method 8 gets an empty
    // payload and both sizes 0.
    entry.payload = method == 8 ? DocxPackage::deflate(data).value_or(QByteArray()) : data;
    entry.compressedSize = static_cast<quint32>(entry.payload.size());
    return entry;
}

// A small package: a deflated XML part, a stored one and a picture.
QByteArray samplePackage() {
    return DocxPackage::writeEntries({
        packageEntry("[Content_Types].xml", "<Types><Default Extension=\"xml\"/></Types>", 8),
        packageEntry("word/document.xml", "<w:document><w:body/></w:document>", 0),
        packageEntry("word/media/image1.png", "\x89PNG not really", 8),
    });
}

// ZIP numbers are little-endian: 0x1234 is written as 34 12. Overwrites two bytes in place, so `at
// + 1` must lie inside the array.
void putUInt16(QByteArray& bytes, qsizetype at, quint16 value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

// Low half first, which keeps the four bytes little-endian too: 0x00010002 becomes 02 00 01 00.
void putUInt32(QByteArray& bytes, qsizetype at, quint32 value) {
    putUInt16(bytes, at, quint16(value & 0xFFFF));
    putUInt16(bytes, at + 2, quint16(value >> 16));
}

// Searches from the back because the end record closes the archive. The length 4 is given because
// the signature is binary. The result is -1 without a record, so the helpers that add an offset to
// it need a whole package.
qsizetype endRecordOf(const QByteArray& bytes) {
    return bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

// Bytes 16 to 19 of the end record hold the offset of the first central header, counted from the
// start of the archive. Read this before damaging that field or cutting bytes off the front.
qsizetype centralDirectoryOf(const QByteArray& bytes) {
    return DocxPackage::readUInt32(bytes, endRecordOf(bytes) + 16);
}

// Runs the call and fails the test when it returns normally. Only PackageError is caught; another
// exception type leaves this helper and fails the test in GoogleTest. The kinds are compared as
// int so that a mismatch prints as numbers.
void expectPackageError(const std::function<void()>& call, DocxPackage::PackageError::Kind kind,
                        const QString& text) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const DocxPackage::PackageError& error) {
        EXPECT_EQ(int(error.kind()), int(kind)) << error.description().toStdString();
        EXPECT_EQ(error.text(), text);
    }
}

} // namespace

TEST(DocxPackage, crc32GivesTheStandardCheckValue) {
    EXPECT_EQ(DocxPackage::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(DocxPackage::crc32(QByteArray()), 0u);
    EXPECT_EQ(DocxPackage::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

// Compares whole strings, so a change to the text around a block fails as well. The bold element
// is expected right after the fonts, or first in the block when there are none, and the size
// element is renamed even outside a block.
TEST(DocxPackage, fixRunPropertiesPutsOneBoldAfterTheFontsAndNamesTheComplexScriptSize) {
    struct Case {
        const char* name;
        QString xml;
        QString expected;
    };
    // The row "a block without bold is not touched" holds two blocks: in the first, the size stays
    // ahead of the fonts because there is no bold to place, while the second is reordered. Each
    // block is therefore decided by itself, not by the string as a whole.
    const Case cases[] = {
        {"bold before the fonts moves after them",
         u"<w:rPr><w:b/><w:rFonts w:ascii='Helvetica'/><w:sz w:val='24'/></w:rPr>"_s,
         u"<w:rPr><w:rFonts w:ascii='Helvetica'/><w:b/><w:sz w:val='24'/></w:rPr>"_s},
        {"complex-script size renamed without any bold", u"<w:rPr><w:sz-cs w:val='24'/></w:rPr>"_s,
         u"<w:rPr><w:szCs w:val='24'/></w:rPr>"_s},
        {"the other two spellings of the size element", u"<w:sz-cs/><w:sz-cs w:val='2'></w:sz-cs>"_s,
         u"<w:szCs/><w:szCs w:val='2'></w:szCs>"_s},
        {"two bolds and no fonts give one bold first", u"<w:rPr><w:sz w:val='24'/><w:b/><w:b/></w:rPr>"_s,
         u"<w:rPr><w:b/><w:sz w:val='24'/></w:rPr>"_s},
        {"a block without bold is not touched",
         u"<w:rPr><w:sz/><w:rFonts w:ascii='A'/></w:rPr><w:rPr><w:b/><w:rFonts w:ascii='B'/></w:rPr>"_s,
         u"<w:rPr><w:sz/><w:rFonts w:ascii='A'/></w:rPr><w:rPr><w:rFonts w:ascii='B'/><w:b/></w:rPr>"_s},
        {"an unfinished block is copied as it is", u"<w:rPr><w:b/><w:rFonts w:ascii='A'/></w:rPr><w:rPr><w:b/>"_s,
         u"<w:rPr><w:rFonts w:ascii='A'/><w:b/></w:rPr><w:rPr><w:b/>"_s},
        {"properties with attributes are not a block", u"<w:rPr w:x='1'><w:b/><w:rFonts w:ascii='A'/></w:rPr>"_s,
         u"<w:rPr w:x='1'><w:b/><w:rFonts w:ascii='A'/></w:rPr>"_s},
        {"non-ASCII text around the blocks survives",
         u"<w:t>Grüße 会議</w:t><w:rPr><w:b/><w:rFonts w:ascii='A'/></w:rPr><w:t>😀</w:t>"_s,
         u"<w:t>Grüße 会議</w:t><w:rPr><w:rFonts w:ascii='A'/><w:b/></w:rPr><w:t>😀</w:t>"_s},
        {"nothing to fix", u"<w:rPr><w:rFonts w:ascii='A'/><w:b/></w:rPr>"_s,
         u"<w:rPr><w:rFonts w:ascii='A'/><w:b/></w:rPr>"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocxPackage::fixRunProperties(c.xml), c.expected);
    }
}

TEST(DocxPackage, readEntriesGivesTheCentralDirectoryFieldsAndPayloads) {
    // A deflated entry, a stored one and an empty one, whose payload has length 0. The comparison
    // below takes entries whole and in order, so a field lost on the way through the bytes shows
    // up.
    const QList<DocxPackage::Entry> written{
        packageEntry("[Content_Types].xml", "<Types/>", 8),
        packageEntry("word/document.xml", "<w:document/>", 0),
        packageEntry("empty.xml", "", 0),
    };
    EXPECT_EQ(DocxPackage::readEntries(DocxPackage::writeEntries(written)), written);
    // A package without entries is still a valid archive: it reads as an empty list and is not
    // refused as notAZip.
    EXPECT_TRUE(DocxPackage::readEntries(DocxPackage::writeEntries({})).isEmpty());
}

// Each row turns the good sample into one broken archive and names the error it must give. notAZip
// stands for a structure that does not hold together and carries no text; unsupported stands for a
// readable structure using a feature the reader does not handle, and its text names the feature.
TEST(DocxPackage, readEntriesRefusesWhatItCannotRead) {
    using Kind = DocxPackage::PackageError::Kind;
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        Kind kind;
        QString text;
    };
    // Two rows sit right at a limit. The comment length is a 16-bit field, at most 65,535, so
    // 65,536 trailing spaces push the end record one byte out of reach. The record itself takes 22
    // bytes, so cutting a single byte leaves 21, too few to read.
    const Case cases[] = {
        {"no bytes", [](QByteArray) { return QByteArray(); }, Kind::notAZip, {}},
        {"no end record", [](QByteArray) { return QByteArray(70'000, 'x'); }, Kind::notAZip, {}},
        {"end record further back than the longest comment",
         [](QByteArray bytes) { return bytes + QByteArray(65'536, ' '); }, Kind::notAZip, {}},
        {"cut by one byte", [](QByteArray bytes) { return bytes.chopped(1); }, Kind::notAZip, {}},
        {"cut inside the central directory",
         [](QByteArray bytes) {
             // A central header has 46 fixed bytes, of which 20 are kept. The end record is put
             // back behind them, so it is still found and its offset still points at the start of
             // the cut header. Its position is taken before the cut.
             const qsizetype end = endRecordOf(bytes);
             return bytes.left(centralDirectoryOf(bytes) + 20) + bytes.mid(end);
         },
         Kind::notAZip, {}},
        {"first bytes missing, so every offset is off", [](QByteArray bytes) { return bytes.mid(10); },
         Kind::notAZip, {}},
        {"total of 0xFFFF entries",
         [](QByteArray bytes) {
             // Offset 10 is the total number of entries. 0xFFFF there means that the real count
             // stands in a zip64 record, so it must not be taken as a count of 65,535.
             putUInt16(bytes, endRecordOf(bytes) + 10, 0xFFFF);
             return bytes;
         },
         Kind::unsupported, u"zip64"_s},
        {"central directory offset 0xFFFFFFFF",
         [](QByteArray bytes) {
             putUInt32(bytes, endRecordOf(bytes) + 16, 0xFFFFFFFF);
             return bytes;
         },
         Kind::unsupported, u"zip64"_s},
        {"central directory past the end",
         [](QByteArray bytes) {
             putUInt32(bytes, endRecordOf(bytes) + 16, quint32(bytes.size() + 100));
             return bytes;
         },
         Kind::notAZip, {}},
        {"more entries than headers",
         [](QByteArray bytes) {
             // The sample has three entries, so a reader that trusts the 4 finds the end record
             // where a fourth central header should begin.
             putUInt16(bytes, endRecordOf(bytes) + 10, 4);
             return bytes;
         },
         Kind::notAZip, {}},
        {"encrypted entry",
         [](QByteArray bytes) {
             // Offset 8 of a central header holds the flags, and bit 0 marks encryption. The error
             // text gives the flags as a number, hence "flags 1".
             putUInt16(bytes, centralDirectoryOf(bytes) + 8, 1);
             return bytes;
         },
         Kind::unsupported, u"flags 1"_s},
        {"name past the end",
         [](QByteArray bytes) {
             // Offset 28 is the name length. With 65,535 the name would reach far beyond this
             // small package.
             putUInt16(bytes, centralDirectoryOf(bytes) + 28, 0xFFFF);
             return bytes;
         },
         Kind::notAZip, {}},
        {"no local header at the offset",
         [](QByteArray bytes) {
             // The first entry's local header starts at byte 0, so this breaks its signature while
             // the central directory stays intact.
             bytes[0] = 'Q';
             return bytes;
         },
         Kind::notAZip, {}},
        {"data past the end",
         [](QByteArray bytes) {
             // Offset 20 is the compressed size. The first entry's data starts at least 30 + 19 =
             // 49 bytes in, after the local header and the name, so a length equal to the whole
             // package must run past its end.
             putUInt32(bytes, centralDirectoryOf(bytes) + 20, quint32(bytes.size()));
             return bytes;
         },
         Kind::notAZip, {}},
        {"local extra field past the end",
         [](QByteArray bytes) {
             // This is the extra field length in the first local header, which starts at byte 0.
             // The local header has its own lengths, so checking those of the central one is not
             // enough to find the data.
             putUInt16(bytes, 28, 0xFFFF);
             return bytes;
         },
         Kind::notAZip, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Damaged outside the checked call, so an exception from building the sample is not
        // mistaken for the refusal under test.
        const QByteArray damaged = c.damage(samplePackage());
        expectPackageError([&] { DocxPackage::readEntries(damaged); }, c.kind, c.text);
    }
}

TEST(DocxPackage, readEntriesRefusesTheDataDescriptorOfAStreamedZip) {
    REQUIRE_TOOLS(u"zip"_s);
    // Writing to a pipe, zip cannot go back to fill in the sizes, so it sets
    // flag 3 and puts them after the data.
    const DocxProgramResult streamed = runDocxProgram(u"zip"_s, {u"-q"_s, u"-"_s, u"-"_s}, "<w:t>streamed</w:t>");
    ASSERT_EQ(streamed.exitCode, 0) << streamed.errors.toStdString();
    // Flag 3 is the bit with value 1 << 3 = 8, which is the number the error text shows.
    expectPackageError([&] { DocxPackage::readEntries(streamed.output); },
                       DocxPackage::PackageError::Kind::unsupported, u"flags 8"_s);
}

TEST(DocxPackage, readsAZipMadePackageBackByteForByte) {
    REQUIRE_TOOLS(u"zip"_s);
    const TempDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"word"_s));
    // Long and repetitive, so that zip deflates it; the check for method 8 further down relies on
    // this.
    QByteArray large;
    for (int i = 0; i < 2'000; ++i)
        large += "<w:p><w:r><w:t>Line " + QByteArray::number(i) + " of the transcript</w:t></w:r></w:p>";
    const QList<std::pair<QByteArray, QByteArray>> files{
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {"word/document.xml", large},
        {"word/empty.xml", ""},
    };
    for (const auto& [name, data] : files)
        ASSERT_TRUE(writeDocxTestFile(folder.file(QString::fromUtf8(name)), data));
    const QString archive = folder.file(u"made.docx"_s);
    // Run inside the folder with relative names, so the entries are called "word/document.xml" and
    // not by a full path. The entries are expected in the order of these arguments, which is also
    // the order of `files`.
    const DocxProgramResult zipped =
        runDocxProgram(u"zip"_s, {u"-q"_s, u"-X"_s, archive, u"[Content_Types].xml"_s, u"word/document.xml"_s,
                                  u"word/empty.xml"_s},
                       {}, folder.path());
    ASSERT_EQ(zipped.exitCode, 0) << zipped.errors.toStdString();
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    const QList<DocxPackage::Entry> entries = DocxPackage::readEntries(bytes);
    ASSERT_EQ(entries.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first.toStdString());
        const DocxPackage::Entry& entry = entries[i];
        EXPECT_EQ(entry.name, files[i].first);
        // zip chooses the method for each file itself, so both stored and deflated entries have to
        // be handled here.
        const QByteArray data = entry.method == 8 ? DocxPackage::inflate(entry.payload, entry.size, {}) : entry.payload;
        EXPECT_EQ(data, files[i].second);
        EXPECT_EQ(entry.crc, DocxPackage::crc32(data));
    }
    EXPECT_EQ(entries[1].method, 8);
    // Nothing to correct: the package comes back as zip made it.
    EXPECT_EQ(DocxPackage::normalize(bytes), bytes);
}

TEST(DocxPackage, normalizeRewritesOnlyThePartsThatNeedIt) {
    const QByteArray storedXml = "<w:rPr><w:b/><w:rFonts w:ascii='A'/><w:sz-cs w:val='24'/></w:rPr>";
    const QByteArray fixedXml = "<w:rPr><w:rFonts w:ascii='A'/><w:b/><w:szCs w:val='24'/></w:rPr>";
    const QByteArray deflatedXml = "<w:rPr><w:sz-cs/></w:rPr>";
    const QByteArray untouchedXml = "<w:document><w:body/></w:document>";
    // A picture whose bytes read as a size element to fix: only XML parts are
    // looked into.
    const QByteArray picture = "<w:sz-cs/> in a picture";
    // Two parts need a fix, one stored and one deflated. The other four must come back equal: one
    // with nothing to fix, a picture, an empty part, and "settings.XML", whose text would need a
    // fix but whose upper-case ending does not count as an XML part.
    const QList<DocxPackage::Entry> entries{
        packageEntry("word/styles.xml", storedXml, 0),
        packageEntry("word/fontTable.xml", deflatedXml, 8),
        packageEntry("word/document.xml", untouchedXml, 8),
        packageEntry("word/media/image1.png", picture, 0),
        packageEntry("word/empty.xml", "", 8),
        packageEntry("word/settings.XML", deflatedXml, 0),
    };
    const QList<DocxPackage::Entry> result = DocxPackage::readEntries(DocxPackage::normalize(
        DocxPackage::writeEntries(entries)));
    ASSERT_EQ(result.size(), entries.size());

    const DocxPackage::Entry& stored = result[0];
    // The part went in stored and comes out deflated: a rewritten part gets a new method, CRC and
    // both sizes, while its time, date and attributes come from the old entry.
    EXPECT_EQ(stored.method, 8);
    EXPECT_EQ(stored.size, quint32(fixedXml.size()));
    EXPECT_EQ(stored.crc, DocxPackage::crc32(fixedXml));
    EXPECT_EQ(stored.compressedSize, quint32(stored.payload.size()));
    EXPECT_EQ(DocxPackage::inflate(stored.payload, stored.size, {}), fixedXml);
    EXPECT_EQ(stored.time, entries[0].time);
    EXPECT_EQ(stored.date, entries[0].date);
    EXPECT_EQ(stored.externalAttributes, entries[0].externalAttributes);

    EXPECT_EQ(DocxPackage::inflate(result[1].payload, result[1].size, {}), "<w:rPr><w:szCs/></w:rPr>");
    for (qsizetype unchanged : {2, 3, 4, 5}) {
        SCOPED_TRACE(entries[unchanged].name.toStdString());
        EXPECT_EQ(result[unchanged], entries[unchanged]);
    }
}

TEST(DocxPackage, normalizeCarriesOtherMethodsThroughOnlyOutsideXmlParts) {
    QList<DocxPackage::Entry> entries{packageEntry("word/media/clip.bin", "opaque", 0),
                                      packageEntry("word/document.xml", "<w:b/>", 0)};
    // Only the method field changes and the payload stays "opaque". Writing and reading entries
    // never unpacks them, so an unknown method passes through both.
    entries[0].method = 12;
    const QByteArray withOpaque = DocxPackage::writeEntries(entries);
    EXPECT_EQ(DocxPackage::readEntries(withOpaque)[0].method, 12);

    // An XML part has to be unpacked before it can be corrected, so here the unknown method
    // becomes an error.
    entries[1].method = 12;
    expectPackageError([&] { DocxPackage::normalize(DocxPackage::writeEntries(entries)); },
                       DocxPackage::PackageError::Kind::unsupported, u"method 12"_s);
}

TEST(DocxPackage, normalizeOrKeepKeepsAnUnreadablePackageAsWrittenAndSaysWhy) {
    QList<DocxPackage::Entry> badCrc{packageEntry("word/document.xml", "<w:sz-cs/>", 8)};
    // One flipped bit in the recorded CRC: the data still inflates to the right size, and only the
    // checksum comparison can notice.
    badCrc[0].crc ^= 1;
    QList<DocxPackage::Entry> badDeflate{packageEntry("word/document.xml", "<w:sz-cs/>", 8)};
    // The stream now ends one byte short of the recorded size. The CRC is still right, and the
    // expected error is inflateFailed.
    badDeflate[0].size += 1;
    QList<DocxPackage::Entry> method12{packageEntry("word/document.xml", "<w:sz-cs/>", 0)};
    method12[0].method = 12;
    QByteArray zip64 = samplePackage();
    putUInt16(zip64, endRecordOf(zip64) + 10, 0xFFFF);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString line;
    };
    // The logged reason is the kind, followed by the text in brackets when there is one, so "not a
    // zip" ends in a bare notAZip. For failures inside a part the text is the part's name.
    const Case cases[] = {
        {"not a zip", "plain text, no package", u"[DOCX] package left as written by AppKit: notAZip"_s},
        {"zip64", zip64, u"[DOCX] package left as written by AppKit: unsupported(zip64)"_s},
        {"method 12", DocxPackage::writeEntries(method12),
         u"[DOCX] package left as written by AppKit: unsupported(method 12)"_s},
        {"wrong size", DocxPackage::writeEntries(badDeflate),
         u"[DOCX] package left as written by AppKit: inflateFailed(word/document.xml)"_s},
        {"damaged data", DocxPackage::writeEntries(badCrc),
         u"[DOCX] package left as written by AppKit: crcMismatch(word/document.xml)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the comparison with a one-line list also proves that
        // nothing more was logged under this tag.
        const LogCapture log;
        EXPECT_EQ(DocxPackage::normalizeOrKeep(c.bytes), c.bytes);
        EXPECT_EQ(log.linesContainingAny({u"[DOCX]"_s}), QStringList{c.line});
    }
}

TEST(DocxPackage, inflateGivesExactlyTheEntrysSize) {
    // 18 bytes times 500 gives 9,000, repetitive enough that the compressed form must be shorter.
    const QByteArray text = QByteArray("a transcript line\n").repeated(500);
    const QByteArray compressed = DocxPackage::deflate(text).value();
    EXPECT_LT(compressed.size(), text.size());
    EXPECT_EQ(DocxPackage::inflate(compressed, quint32(text.size()), u"a.xml"_s), text);
    EXPECT_EQ(DocxPackage::inflate({}, 0, u"a.xml"_s), QByteArray());
    EXPECT_EQ(DocxPackage::deflate({}), std::nullopt);

    using Kind = DocxPackage::PackageError::Kind;
    // The recorded size has to match exactly: 8,999 and 9,001 both fail for a stream of 9,000
    // bytes. The last row claims almost 4 GiB, which must end in the same PackageError and not in
    // some other exception.
    const std::pair<QByteArray, quint32> failing[] = {
        {QByteArray(), 10},
        {compressed, quint32(text.size() - 1)},
        {compressed, quint32(text.size() + 1)},
        {compressed.left(compressed.size() / 2), quint32(text.size())},
        {QByteArray("not deflate at all"), 100},
        {compressed, 0xFFFFFFF0u},
    };
    for (const auto& [payload, size] : failing) {
        SCOPED_TRACE(size);
        expectPackageError([&] { DocxPackage::inflate(payload, size, u"a.xml"_s); }, Kind::inflateFailed,
                           u"a.xml"_s);
    }
}
