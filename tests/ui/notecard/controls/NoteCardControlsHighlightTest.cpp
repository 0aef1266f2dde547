#include "ui/notecard/NoteCardControlsHighlight.h"

#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a document filled from `text` shows under each range, with the block
// separator of a line break read back as "\n".
QStringList shownUnder(const QString& text, const QList<DocumentRange>& ranges) {
    QTextDocument document;
    document.setPlainText(text);
    QStringList shown;
    for (const DocumentRange& range : ranges) {
        QTextCursor cursor(&document);
        cursor.setPosition(range.from);
        cursor.setPosition(range.to, QTextCursor::KeepAnchor);
        shown.append(cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    }
    return shown;
}

struct HighlightCase {
    const char* name;
    QString text;
    QString search;
    QStringList shown;
};

TEST(NoteCardControlsHighlight, marksEveryMatchOnTheCharactersItCovers) {
    const HighlightCase cases[] = {
        {"after emoji, in CJK text", u"🎉🎉 東京タワーと東京駅"_s, u"東京"_s, {u"東京"_s, u"東京"_s}},
        {"after an emoji sequence", u"👨‍👩‍👧 tea and more tea"_s, u"tea"_s, {u"tea"_s, u"tea"_s}},
        {"after Windows line breaks", u"line one\r\nfind me\r\n\r\nfind"_s, u"find"_s, {u"find"_s, u"find"_s}},
        {"regardless of case", u"Alpha alpha"_s, u"ALPHA"_s, {u"Alpha"_s, u"alpha"_s}},
        {"no match", u"nothing here"_s, u"zz"_s, {}},
    };
    for (const HighlightCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(shownUnder(test.text, searchHighlightRanges(test.text, test.search)), test.shown);
    }
}

TEST(NoteCardControlsHighlight, aSearchOfOneCharacterHighlightsNothing) {
    // Each of these searches is one user-perceived character, some of two
    // code units; each would match the text if it were searched.
    const std::pair<QString, QString> cases[] = {
        {u"東京と東京"_s, u"東"_s},
        {u"a cafe\u0301 here"_s, u"e\u0301"_s},
        {u"👍 and 👍"_s, u"👍"_s},
        {u"anything"_s, QString()},
    };
    for (const auto& [text, search] : cases) {
        SCOPED_TRACE(search.toStdString());
        EXPECT_TRUE(searchHighlightRanges(text, search).isEmpty());
    }
    EXPECT_EQ(searchHighlightRanges(u"東京と東京"_s, u"東京"_s).size(), 2);
}

TEST(NoteCardControlsHighlight, skipsRangesTheDocumentCannotExpress) {
    const QString emoji = u"a😀b"_s;
    const QString crlf = u"a\r\nb"_s;
    const struct {
        const char* name;
        QString text;
        SearchTextQuery::Range range;
        std::optional<DocumentRange> expected;
    } cases[] = {
        {"the whole emoji", emoji, {1, 2}, DocumentRange{1, 3}},
        {"ends inside the emoji", emoji, {0, 2}, std::nullopt},
        {"starts inside the emoji", emoji, {2, 2}, std::nullopt},
        {"after a collapsed line break", crlf, {3, 1}, DocumentRange{2, 3}},
        {"the whole line break", crlf, {1, 2}, DocumentRange{1, 2}},
        {"starts between carriage return and newline", crlf, {2, 2}, std::nullopt},
        {"past the end", u"abc"_s, {2, 5}, std::nullopt},
        {"before the start", u"abc"_s, {-1, 2}, std::nullopt},
        {"empty", u"abc"_s, {1, 0}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(documentRangeForMatch(test.text, test.range), test.expected);
    }
}

TEST(NoteCardControlsHighlight, setsTheBackgroundOnlyOnTheMatches) {
    const QString text = u"x\r\n🎉 tea, then tea"_s;
    QTextDocument document;
    document.setPlainText(text);
    const QColor background = searchHighlightColor(false);
    const QList<DocumentRange> ranges = searchHighlightRanges(text, u"tea"_s);
    ASSERT_EQ(ranges.size(), 2);
    markSearchHighlights(document, ranges, background);

    QString marked;
    for (int position = 0; position < document.characterCount() - 1; ++position) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        if (format.hasProperty(QTextFormat::BackgroundBrush)) {
            EXPECT_EQ(format.background().color(), background);
            marked += cursor.selectedText();
        } else {
            marked += u'_';
        }
    }
    // One mark per character of the document: "x", the break, two for the
    // emoji's code units, and so on.
    EXPECT_EQ(marked, u"_____tea_______tea"_s);
}

TEST(NoteCardControlsHighlight, theHighlightIsTheAccentAtTheOpacityOfTheAppearance) {
    for (const auto& [dark, opacity] : {std::pair{false, 0.28}, std::pair{true, 0.35}}) {
        SCOPED_TRACE(dark);
        const QColor accent = colorToken(ColorToken::accent).resolved(dark);
        const QColor highlight = searchHighlightColor(dark);
        EXPECT_EQ(highlight.rgb(), accent.rgb());
        EXPECT_NEAR(highlight.alphaF(), opacity, 0.005);
    }
}

} // namespace
