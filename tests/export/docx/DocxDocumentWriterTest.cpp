/*
 * Tests the Word export from runs to finished package. Paragraphs of plain and bold runs become
 * one attributed text, the writer turns that into three XML parts, and the parts are packed into a
 * ZIP archive. Most checks read the package or its document part back into paragraphs and compare
 * them with the input, while others look for exact XML or compare bytes. The last test also hands
 * a large package to outside tools.
 */
#include "export/DocxDocumentWriter.h"

#include "DocxTestSupport.h"
#include "export/DocxPackage.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString fromUnits(std::initializer_list<char16_t> units) {
    QString text;
    for (char16_t unit : units)
        text.append(QChar(unit));
    return text;
}

} // namespace

TEST(DocxDocumentWriter, writesThePackagesThreePartsInOrder) {
    const QByteArray package = DocxDocumentWriter::write(DocxPackage::attributedDocument({{plainRun(u"Hi"_s)}}));
    const QList<DocxPackage::Entry> entries = DocxPackage::readEntries(package);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, "[Content_Types].xml");
    EXPECT_EQ(entries[1].name, "_rels/.rels");
    EXPECT_EQ(entries[2].name, "word/document.xml");
    const QList<DocxDocumentWriter::Part> parts = DocxDocumentWriter::parts(DocxPackage::attributedDocument({{plainRun(u"Hi"_s)}}));
    // Must hold before the loop, which uses one index for both lists. It also ties the order of
    // the archive's entries to the order of parts().
    ASSERT_EQ(parts.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const DocxPackage::Entry& entry = entries[i];
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_EQ(entry.name, parts[i].name);
        EXPECT_EQ(docxPart(package, entry.name), parts[i].xml);
        EXPECT_EQ(entry.method, 8);
        EXPECT_EQ(entry.flags, 0);
        // The checksum and the size are those of the XML before packing, so they are compared with
        // the part and not with the stored bytes.
        EXPECT_EQ(entry.crc, DocxPackage::crc32(parts[i].xml));
        EXPECT_EQ(entry.size, quint32(parts[i].xml.size()));
    }

    const QByteArray types = docxPart(package, "[Content_Types].xml").value();
    EXPECT_TRUE(types.contains(
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"));
    EXPECT_TRUE(types.contains(R"(<Default Extension="xml" ContentType="application/xml"/>)"));
    // The raw string ends after "application/" and the next one continues it, so both halves are
    // searched for as one piece.
    EXPECT_TRUE(types.contains(R"(<Override PartName="/word/document.xml" ContentType="application/)"
                               R"(vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"));
    const QByteArray relationships = docxPart(package, "_rels/.rels").value();
    // The blank after the name keeps the enclosing <Relationships> element out of the count.
    EXPECT_EQ(relationships.count("<Relationship "), 1);
    EXPECT_TRUE(relationships.contains(
        R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument")"));
    EXPECT_TRUE(relationships.contains(R"(Target="word/document.xml")"));
}

TEST(DocxDocumentWriter, writesOneParagraphPerParagraphAndOneRunPerRun) {
    for (const DocxLayoutFixture& fixture : docxLayoutFixtures()) {
        SCOPED_TRACE(fixture.name);
        const QByteArray package = DocxDocumentWriter::write(DocxPackage::attributedDocument(fixture.paragraphs));
        const DocxParagraphs read = docxParagraphsOfPackage(package);
        // A document without paragraphs is written with one empty paragraph, so that is what comes
        // back instead of an empty list.
        if (fixture.paragraphs.isEmpty())
            EXPECT_EQ(read, DocxParagraphs{ConversationExport::Paragraph{}});
        else
            EXPECT_EQ(read, fixture.paragraphs);
    }
}

TEST(DocxDocumentWriter, givesEveryRunHelveticaAtTwelvePointsAndBoldAfterTheFont) {
    const QByteArray document =
        docxPart(DocxDocumentWriter::write(DocxPackage::attributedDocument({{boldRun(u"Speaker 1:"_s), plainRun(u" Hello"_s)}})), "word/document.xml")
            .value();
    // Paragraph spacing is written in twentieths of a point, so 6 points become 120.
    EXPECT_TRUE(document.contains(R"(<w:p><w:pPr><w:spacing w:after="120"/></w:pPr><w:r>)"));
    const QByteArray fonts = R"(<w:rFonts w:ascii="Helvetica" w:hAnsi="Helvetica" w:cs="Helvetica"/>)";
    // Font sizes are written in half-points, so 12 points become 24.
    const QByteArray sizes = R"(<w:sz w:val="24"/><w:szCs w:val="24"/>)";
    // The match fixes the order font, bold, size, which is also the order the WordprocessingML
    // schema gives these elements. xml:space="preserve" keeps edge blanks such as the one before
    // "Hello" below.
    EXPECT_TRUE(document.contains("<w:rPr>" + fonts + "<w:b/>" + sizes + "</w:rPr>"
                                  R"(<w:t xml:space="preserve">Speaker 1:</w:t>)"));
    EXPECT_TRUE(document.contains("<w:rPr>" + fonts + sizes + "</w:rPr>" R"(<w:t xml:space="preserve"> Hello</w:t>)"));
}

// The paragraphs become one attributed text: each run in the regular or bold
// Helvetica of 12 points with 6 points after its paragraph, a regular "\n"
// between paragraphs, equal neighbours joined and empty runs adding nothing.
TEST(DocxAttributedDocument, makesTheParagraphsOneAttributedText) {
    using Stretch = DocxAttributedText::Stretch;
    const DocxTextAttributes regular{u"Helvetica"_s, 12, false, 6};
    const DocxTextAttributes bold{u"Helvetica"_s, 12, true, 6};
    struct Case {
        const char* name;
        DocxParagraphs paragraphs;
        QList<Stretch> expected;
    };
    // The break takes the regular style even between two bold paragraphs, which keeps "Speaker 1"
    // and "Speaker 2" from joining. Between regular runs it melts into them, giving " Hi.\n[0:09]
    // ". Breaks stand between paragraphs only, so three paragraphs have two, while no paragraph
    // and one empty paragraph both give no stretches at all.
    const Case cases[] = {
        {"no paragraphs", {}, {}},
        {"one empty paragraph", {{}}, {}},
        {"a label and its text",
         {{boldRun(u"Speaker 1:"_s), plainRun(u" Hello"_s)}},
         {{u"Speaker 1:"_s, bold}, {u" Hello"_s, regular}}},
        {"the break joins the regular text around it",
         {{plainRun(u"[0:05] "_s), boldRun(u"A:"_s), plainRun(u" Hi."_s)}, {plainRun(u"[0:09] "_s), boldRun(u"B:"_s)}},
         {{u"[0:05] "_s, regular}, {u"A:"_s, bold}, {u" Hi.\n[0:09] "_s, regular}, {u"B:"_s, bold}}},
        {"a bold paragraph after a bold one",
         {{boldRun(u"Speaker 1"_s)}, {boldRun(u"Speaker 2"_s)}},
         {{u"Speaker 1"_s, bold}, {u"\n"_s, regular}, {u"Speaker 2"_s, bold}}},
        {"equal neighbours and empty runs",
         {{plainRun(u"a"_s), plainRun(QString()), plainRun(u"b"_s), boldRun(QString())}},
         {{u"ab"_s, regular}}},
        {"empty paragraphs keep their breaks",
         {{}, {plainRun(u"x"_s)}, {}},
         {{u"\nx\n"_s, regular}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocxAttributedText text = DocxPackage::attributedDocument(c.paragraphs);
        EXPECT_EQ(text.stretches(), c.expected);
    }
    // The two named styles must equal the ones spelled out above, as the expectations of the table
    // rest on those.
    EXPECT_EQ(DocxTextAttributes::exportRegular(), regular);
    EXPECT_EQ(DocxTextAttributes::exportBold(), bold);
}

// The writer takes the attributed text: a paragraph per line, a run per
// stretch, the stretch's font, size and bold flag and its paragraph's
// spacing; an empty line is an empty paragraph.
TEST(DocxDocumentWriter, writesTheAttributedTextsLinesAndStretches) {
    DocxAttributedText text;
    // The three appended texts differ in spacing to show which stretch decides it. The first
    // paragraph takes 3 points from "Big" and not 6 from " and small", so it gets 60. The empty
    // line takes 6 from the stretch holding its break, and 6.5 becomes 130. The size 14.5 becomes
    // 29 half-points.
    text.append(u"Big"_s, DocxTextAttributes{u"Liberation Serif"_s, 14.5, true, 3});
    text.append(u" and small\n\n"_s, DocxTextAttributes{u"Helvetica"_s, 12, false, 6});
    text.append(u"last"_s, DocxTextAttributes{u"Helvetica"_s, 12, false, 6.5});
    // Index 2 is word/document.xml. value() gives an empty part if the list is shorter, so the
    // expectations fail instead of the access.
    const QByteArray document = DocxDocumentWriter::parts(text).value(2).xml;
    EXPECT_TRUE(document.contains(
        R"(<w:body><w:p><w:pPr><w:spacing w:after="60"/></w:pPr><w:r><w:rPr>)"
        R"(<w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" w:cs="Liberation Serif"/><w:b/>)"
        R"(<w:sz w:val="29"/><w:szCs w:val="29"/></w:rPr><w:t xml:space="preserve">Big</w:t></w:r><w:r><w:rPr>)"
        R"(<w:rFonts w:ascii="Helvetica" w:hAnsi="Helvetica" w:cs="Helvetica"/><w:sz w:val="24"/><w:szCs w:val="24"/>)"
        R"(</w:rPr><w:t xml:space="preserve"> and small</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:spacing w:after="120"/></w:pPr></w:p>)"
        R"(<w:p><w:pPr><w:spacing w:after="130"/></w:pPr><w:r>)"))
        << document.toStdString();
    // Reading back keeps text and boldness but not font or size, so "Big" equals an ordinary bold
    // run despite its other font.
    EXPECT_EQ(docxParagraphsOf(document),
              (DocxParagraphs{{boldRun(u"Big"_s), plainRun(u" and small"_s)}, {}, {plainRun(u"last"_s)}}));

    // A final break leaves an empty last paragraph; no text leaves one empty
    // paragraph in the regular style.
    DocxAttributedText ending;
    // One line and a final break make two paragraphs, the second without runs.
    ending.append(u"x\n"_s, DocxTextAttributes::exportBold());
    EXPECT_EQ(docxParagraphsOf(DocxDocumentWriter::parts(ending).value(2).xml),
              (DocxParagraphs{{boldRun(u"x"_s)}, {}}));
    EXPECT_TRUE(DocxDocumentWriter::parts(DocxAttributedText())
                    .value(2)
                    .xml.contains(R"(<w:body><w:p><w:pPr><w:spacing w:after="120"/></w:pPr></w:p></w:body>)"));
}

// A Word export's runs are what the attributed text has: equal neighbours
// are one run, an empty run is none, and a line break inside a run's text
// ends its paragraph rather than standing in a text element.
TEST(DocxDocumentWriter, makeDocumentWritesTheParagraphsAttributedText) {
    // Two paragraphs go in and three come out. The bold run starts with a break, which ends the
    // paragraph of "two", so "lines" opens its own and the break itself leaves no run.
    const QByteArray package =
        DocxPackage::makeDocument({{plainRun(u"[0:05] "_s), plainRun(u"a"_s), boldRun(QString())},
                                   {plainRun(u"two"_s), boldRun(u"\nlines"_s)}});
    EXPECT_EQ(docxParagraphsOfPackage(package),
              (DocxParagraphs{{plainRun(u"[0:05] a"_s)}, {plainRun(u"two"_s)}, {boldRun(u"lines"_s)}}));
}

TEST(DocxDocumentWriter, makeDocumentKeepsTheWritersOwnPackageAsItIs) {
    for (const DocxLayoutFixture& fixture : docxLayoutFixtures()) {
        SCOPED_TRACE(fixture.name);
        const QByteArray written = DocxDocumentWriter::write(DocxPackage::attributedDocument(fixture.paragraphs));
        // The comparison is byte for byte, so makeDocument() must add nothing to the writer's
        // package, and normalize() must leave a package of that form unchanged.
        EXPECT_EQ(DocxPackage::makeDocument(fixture.paragraphs), written);
        EXPECT_EQ(DocxPackage::normalize(written), written);
    }
}

TEST(DocxDocumentWriter, leavesOutOnlyWhatXmlCannotHold) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Characters that XML 1.0 doesn't allow are dropped without a replacement, while U+FFFD is
    // allowed and stays. Surrogates are judged in pairs: in D83D D83D DE00 the first unit has no
    // partner and goes, and the other two form the emoji. Markup characters come back unescaped,
    // so escaping isn't part of xmlText().
    const Case cases[] = {
        {"XML specials", u"a < b && c > d \"q\" 'x' ]]> <w:t>"_s, u"a < b && c > d \"q\" 'x' ]]> <w:t>"_s},
        {"tab and blanks", u"  a\tb  "_s, u"  a\tb  "_s},
        {"C0 controls", u"bell\u0007 esc\u001B end\u001F"_s, u"bell esc end"_s},
        {"NUL", fromUnits({u'a', 0, u'b', 0}), u"ab"_s},
        {"DEL and C1 are XML characters", u"x\u007F\u0085y"_s, u"x\u007F\u0085y"_s},
        {"right-to-left override", u"\u202Eabc\u202C שלום"_s, u"\u202Eabc\u202C שלום"_s},
        {"emoji sequences", u"👩‍👩‍👧 🇯🇵 👍🏽 ❤️"_s, u"👩‍👩‍👧 🇯🇵 👍🏽 ❤️"_s},
        {"noncharacters U+FFFE and U+FFFF", fromUnits({u'a', 0xFFFE, u'b', 0xFFFF, 0xFFFD}),
         fromUnits({u'a', u'b', 0xFFFD})},
        {"lone high surrogate", fromUnits({u'a', 0xD83D, u'b'}), u"ab"_s},
        {"lone low surrogate", fromUnits({u'a', 0xDE00, u'b'}), u"ab"_s},
        {"high surrogate at the end", fromUnits({u'a', 0xD83D}), u"a"_s},
        {"two high surrogates then a pair", fromUnits({0xD83D, 0xD83D, 0xDE00}), u"😀"_s},
        {"only dropped characters", fromUnits({0, 1, 2}), QString()},
    };
    DocxParagraphs paragraphs;
    DocxParagraphs expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocxDocumentWriter::xmlText(c.text), c.expected);
        // The bold label keeps the tested text in a run of its own, so a damaged neighbour would
        // show as well.
        paragraphs.append(ConversationExport::Paragraph{boldRun(u"Label:"_s), plainRun(c.text)});
        // For the case whose characters are all dropped, an empty plain run is expected after the
        // label. The run is not empty when the attributed text is made, so it isn't skipped there
        // and is still written.
        expected.append(ConversationExport::Paragraph{boldRun(u"Label:"_s), plainRun(c.expected)});
    }
    // The whole document holds them too: nothing breaks an element, every
    // paragraph arrives.
    const QByteArray package = DocxPackage::makeDocument(paragraphs);
    EXPECT_EQ(docxParagraphsOfPackage(package), expected);
}

TEST(DocxDocumentWriter, makesAValidPackageOfAHundredThousandParagraphs) {
    DocxParagraphs paragraphs;
    paragraphs.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        // Seconds are padded to two digits but minutes are not: 65 gives "[1:05] " and 99999 gives
        // "[1666:39] ".
        const QString time = u"[%1:%2] "_s.arg(i / 60).arg(i % 60, 2, 10, QChar(u'0'));
        // Neighbouring runs differ in boldness, so none are joined and the paragraphs can be
        // compared with the input as they are. The "&" and "<notes>" put characters that need
        // escaping into every paragraph.
        paragraphs.append(ConversationExport::Paragraph{plainRun(time), boldRun(u"Speaker %1:"_s.arg(i % 4 + 1)),
                                                        plainRun(u" Line %1 of a meeting & its <notes>."_s.arg(i))});
    }
    const QByteArray package = DocxPackage::makeDocument(paragraphs);
    EXPECT_EQ(docxParagraphsOfPackage(package), paragraphs);

    // Stands after the comparison in memory, so that check has already run whatever happens when a
    // tool is absent.
    REQUIRE_TOOLS(u"unzip"_s, u"xmllint"_s);
    const TempDir folder;
    ASSERT_TRUE(writeDocxTestFile(folder.file(u"long.docx"_s), package));
    // unzip -t reads through the archive and checks the checksums, without help from the reader
    // used above.
    const DocxProgramResult tested = runDocxProgram(u"unzip"_s, {u"-tq"_s, folder.file(u"long.docx"_s)});
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
    ASSERT_TRUE(writeDocxTestFile(folder.file(u"document.xml"_s), docxPart(package, "word/document.xml").value()));
    // xmllint parses the unpacked part and fails if it isn't well-formed, and --noout keeps it
    // from printing the huge document. Its error text is cut to 2,000 characters for the failure
    // message.
    const DocxProgramResult linted = runDocxProgram(u"xmllint"_s, {u"--noout"_s, folder.file(u"document.xml"_s)});
    EXPECT_EQ(linted.exitCode, 0) << linted.errors.left(2'000).toStdString();
}
