/*
 * Runs one table of inputs through splitTranscriptParagraphs, which reads a JSON array of strings
 * first, then cuts at U+2029, and only then at double line feeds. Blank pieces are dropped and the
 * others keep their outer whitespace.
 */
#include "ui/detail/paragraphs/TranscriptParagraphSplit.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TranscriptParagraphSplit, splitsParagraphsByTheFirstFormThatApplies) {
    struct Case {
        std::optional<QString> input;
        QStringList expected;
    };
    // Line feeds are taken in pairs from the left: three leave one at the head of the next piece,
    // and four leave an empty piece, which is dropped. With U+2029 present, double line feeds stay
    // inside their piece.
    const Case cases[] = {
        {std::nullopt, {}},
        {u""_s, {}},
        {uR"(["A", " ", "B"])"_s, {u"A"_s, u"B"_s}},
        {uR"(["One", "  \n", "Two "])"_s, {u"One"_s, u"Two "_s}},
        {uR"([])"_s, {}},
        {uR"([" "])"_s, {}},
        // A decoded array is the answer even when its strings hold breaks.
        {uR"(["A\n\nB"])"_s, {u"A\n\nB"_s}},
        // Not an array of strings: cut like any other text.
        {uR"(["One", 2])"_s, {uR"(["One", 2])"_s}},
        {u"[not json"_s, {u"[not json"_s}},
        {u"[not json\n\nreally"_s, {u"[not json"_s, u"really"_s}},
        {u" [\"A\", \"B\"]"_s, {u" [\"A\", \"B\"]"_s}},
        {u"A\u2029B"_s, {u"A"_s, u"B"_s}},
        {u"A\u2029 \u2029B \n\nC"_s, {u"A"_s, u"B \n\nC"_s}},
        {u"Alone\u2029"_s, {u"Alone"_s}},
        {u"A\n\n\nB"_s, {u"A"_s, u"\nB"_s}},
        {u"A\n\nB\n\n\n\nC\n\n\nD"_s, {u"A"_s, u"B"_s, u"C"_s, u"\nD"_s}},
        {u"One line\nand another"_s, {u"One line\nand another"_s}},
        {u"A\r\n\r\nB"_s, {u"A\r\n\r\nB"_s}},
        {u" \n\n\t"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(splitTranscriptParagraphs(c.input), c.expected);
    }
}
