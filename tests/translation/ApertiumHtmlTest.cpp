/*
 * Tests the steps between a batch of texts and the HTML document given to Apertium, on strings
 * alone and without starting a program. apertiumHtmlDocument writes one paragraph per text with
 * its list index as the id, and readApertiumHtmlDocument puts an answer back in that order by the
 * ids and the expected count, or reports a fault. The last two tests cover the clean-up of a
 * single text: decoding character references, and removing blanks the source did not have.
 */
#include "translation/apertium/ApertiumHtml.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Texts that look like markup, entities or Apertium's own stream syntax,
// and the line breaks a paragraph may hold.
const QList<QString>& markupLikeTexts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<QString> texts{
        u"</p><p id=\"9\">injected</p><p id=\"0\">"_s,
        u"<script>alert(1)</script>"_s,
        u"Tom &amp; Jerry &lt;b&gt; &#39; &#x27; &nbsp;"_s,
        u"^cat$ ^dog<n>$ [00:00:01.000 --> 00:00:02.000] {x} \\ @ # *"_s,
        u"a < b && c > d; x &y; &"_s,
        u"first line\nsecond line\n\nafter a blank line"_s,
        u"\nstarts with a line feed and ends with blanks  "_s,
        u"café — “curly” 😀"_s,
    };
    return texts;
}

} // namespace

// What Apertium gives back when it changes nothing is the document itself:
// every text must read back exactly as written, none added, lost or moved.
TEST(ApertiumHtml, readsItsOwnDocumentBackAsTheTexts) {
    const QList<QString>& texts = markupLikeTexts();
    const QByteArray document = apertiumHtmlDocument(texts);
    const ApertiumHtmlReading reading = readApertiumHtmlDocument(document, texts.size());
    ASSERT_FALSE(reading.fault.has_value());
    EXPECT_EQ(reading.texts, texts);
}

TEST(ApertiumHtml, escapesOnlyAmpersandsAndAngleBrackets) {
    // Quotes stay as they are because the text stands between tags, not in an attribute. The é
    // becomes its two UTF-8 bytes, and the line feed inside the text is kept raw.
    EXPECT_EQ(apertiumHtmlDocument({u"</p> & \"q\" 'a' é\nb"_s}),
              QByteArray("<p id=\"0\">&lt;/p&gt; &amp; \"q\" 'a' \xc3\xa9\nb</p>\n"));
}

TEST(ApertiumHtml, readsParagraphsInAnyOrderByTheirIds) {
    // The id is the index in the result: "c" comes first but has id 2, so it lands last. Blanks
    // and line feeds between paragraphs belong to no text.
    const ApertiumHtmlReading reading =
        readApertiumHtmlDocument("\n<p id=\"2\">c</p><p id=\"0\">a</p>\n  <p id=\"1\">b</p>\n", 3);
    ASSERT_FALSE(reading.fault.has_value());
    EXPECT_EQ(reading.texts, (QList<QString>{u"a"_s, u"b"_s, u"c"_s}));
}

TEST(ApertiumHtml, refusesAnswersThatAreNotTheBatchsParagraphs) {
    struct Case {
        const char* answer;
        ApertiumHtmlFault fault;
    };
    // The reader is told to expect two paragraphs, so just ids 0 and 1 are known. 99999999999 does
    // not fit in 32 bits and must count as unknown, not wrap round to a small id. An empty answer
    // breaks no syntax, so it is a missing paragraph, while text outside a paragraph is malformed.
    const Case cases[] = {
        {"<p id=\"0\">a</p>", ApertiumHtmlFault::missingParagraph},
        {"<p id=\"0\">a</p><p id=\"1\">b</p><p id=\"1\">b</p>", ApertiumHtmlFault::repeatedParagraph},
        {"<p id=\"0\">a</p><p id=\"1\">b</p><p id=\"2\">c</p>", ApertiumHtmlFault::unknownParagraph},
        {"<p id=\"0\">a</p><p id=\"99999999999\">b</p>", ApertiumHtmlFault::unknownParagraph},
        {"<p id=\"0\">a</p>stray text<p id=\"1\">b</p>", ApertiumHtmlFault::malformed},
        {"<p id=\"0\">a<b>bold</b></p><p id=\"1\">b</p>", ApertiumHtmlFault::malformed},
        {"<p id=\"0\">a</p><p id=\"1\">unclosed", ApertiumHtmlFault::malformed},
        {"<p id=\"x\">a</p><p id=\"1\">b</p>", ApertiumHtmlFault::malformed},
        {"Segmentation fault", ApertiumHtmlFault::malformed},
        {"", ApertiumHtmlFault::missingParagraph},
        {"<p id=\"0\">\xff</p><p id=\"1\">b</p>", ApertiumHtmlFault::notUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const ApertiumHtmlReading reading = readApertiumHtmlDocument(c.answer, 2);
        EXPECT_EQ(reading.fault, c.fault);
        // A fault leaves no texts at all, even where paragraph 0 was readable, so half a batch
        // cannot pass for a whole one.
        EXPECT_TRUE(reading.texts.isEmpty());
    }
}

// Apertium decodes "&#39;" on its way through but keeps "&#x27;", and
// passes on whatever entities it did not decode.
TEST(ApertiumHtml, decodesEveryKindOfCharacterReference) {
    struct Case {
        QString encoded;
        QString decoded;
    };
    // Decoding is a single pass: "&amp;lt;" gives "&lt;" and stops there. Names are
    // case-sensitive, and what is no complete reference stays as written. Numbers that stand for
    // no character, such as 0, a lone surrogate or one above 0x10FFFF, become U+FFFD.
    const Case cases[] = {
        {u"&amp; &lt; &gt; &quot; &apos;"_s, u"& < > \" '"_s},
        {u"&#39;&#x27;&#X27;&#233;&#xE9;&#128512;"_s, u"'''\u00e9\u00e9\U0001F600"_s},
        {u"&nbsp;&copy;&hellip;&eacute;&Eacute;&thetasym;"_s, u"\u00a0\u00a9\u2026\u00e9\u00c9\u03d1"_s},
        {u"&amp;lt; stays one level deep"_s, u"&lt; stays one level deep"_s},
        {u"&bogus; &; & alone &#; &#x; &#12a; &Amp;"_s, u"&bogus; &; & alone &#; &#x; &#12a; &Amp;"_s},
        {u"&#0; &#xD800; &#x110000; &#99999999999;"_s, u"\ufffd \ufffd \ufffd \ufffd"_s},
        {u"&amp"_s, u"&amp"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded.toStdString());
        EXPECT_EQ(decodedHtmlEntities(c.encoded), c.decoded);
    }
}

// Where the translator drops a word it leaves the blanks around it; the
// source's own blanks and line breaks stay.
TEST(ApertiumHtml, tidiesTheBlanksADroppedWordLeaves) {
    struct Case {
        QString source;
        QString translation;
        QString expected;
    };
    // Blanks go where the source has none of the kind: a leading one is dropped, and a double one
    // shrinks to one. In " uno\n  dos" the line feed stays and one blank remains after it. The
    // indented source has the same double blanks itself, so its translation is left alone.
    const Case cases[] = {
        {u"We talk about it."_s, u" Hablamos sobre lo."_s, u"Hablamos sobre lo."_s},
        {u"Then we go home."_s, u"Entonces  vamos casa."_s, u"Entonces vamos casa."_s},
        {u"We go."_s, u"Vamos. "_s, u"Vamos."_s},
        {u"  indented  twice "_s, u"  sangrado  dos veces "_s, u"  sangrado  dos veces "_s},
        {u"one\ntwo"_s, u" uno\n  dos"_s, u"uno\n dos"_s},
        {u"\nafter a line feed"_s, u"\ndespués"_s, u"\ndespués"_s},
        {u"x"_s, u"   "_s, u""_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withTranslatorBlanksTidied(c.source, c.translation), c.expected) << c.source.toStdString();
}
