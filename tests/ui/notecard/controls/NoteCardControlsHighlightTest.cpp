#include "ui/notecard/NoteCardControlsHighlight.h"

#include "support/PrintTo.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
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

// A layout that only counts the changes the document tells it of: each is
// a pass of laying the changed text out again in a shown document.
class CountingLayout final : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    int changes = 0;
    // The most text that one change covered.
    int widestChange = 0;

    void documentChanged(int, int, int added) override {
        ++changes;
        widestChange = std::max(widestChange, added);
    }
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }
};

// The runs of the document that carry a background, as text.
QStringList backgroundRuns(const QTextDocument& document) {
    QStringList runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush))
                runs.append(it.fragment().text());
        }
    }
    return runs;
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

// However many matches, the text, its line gap and its marks reach the
// layout as one change (after the old text's removal): one change per mark
// laid a long paragraph out again thousands of times.
TEST(NoteCardControlsHighlight, fillsTheTextAndItsMarksInOneChangeOfTheDocument) {
    const QColor background = searchHighlightColor(false);
    for (const int sentences : {1, 50, 1500}) {
        SCOPED_TRACE(sentences);
        QString text;
        for (int sentence = 0; sentence < sentences; ++sentence)
            text += u"Maria writes the brief. "_s;
        text += u"\nSecond paragraph."_s;
        const QList<DocumentRange> ranges = searchHighlightRanges(text, u"ri"_s);
        ASSERT_EQ(ranges.size(), std::min<qsizetype>(3 * sentences, SearchTextQuery::kMaximumRanges));

        QTextDocument document;
        auto* layout = new CountingLayout(&document);
        document.setDocumentLayout(layout);
        document.setPlainText(u"an old text with two marks"_s);
        layout->changes = 0;
        markSearchHighlights(document, {{3, 6}, {12, 15}}, background);
        EXPECT_EQ(layout->changes, 1);
        layout->changes = 0;
        layout->widestChange = 0;

        setMarkedPlainText(document, text, 7, ranges, background);
        EXPECT_LE(layout->changes, 2);
        EXPECT_EQ(layout->widestChange, text.size() + 1);
        EXPECT_EQ(document.toPlainText(), text);
        EXPECT_EQ(backgroundRuns(document), QStringList(ranges.size(), u"ri"_s));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::LineDistanceHeight);
            EXPECT_EQ(block.blockFormat().lineHeight(), 7);
        }
    }
}

// A view that shows ten lines holds the text up to its eleventh line, and
// within the budget of characters, never splitting one; with no limit it
// holds all of it.
TEST(NoteCardControlsHighlight, theShownTextEndsALineAfterTheLimitOrAtTheBudget) {
    const QString twelveLines = u"a\nb\r\nc\rd\u2029e\u2028f\ng\nh\ni\nj\nk\nl"_s;
    const QString family = u"👨‍👩‍👧"_s;
    struct Case {
        const char* name;
        QString text;
        int lineLimit;
        qsizetype budget;
        QString shown;
    };
    const Case cases[] = {
        {"no limit", twelveLines, 0, 3, twelveLines},
        {"ten lines of twelve", twelveLines, 10, 1000, u"a\nb\r\nc\rd\u2029e\u2028f\ng\nh\ni\nj\nk"_s},
        {"a line break of two units is one", u"a\r\nb\r\nc"_s, 1, 1000, u"a\r\nb"_s},
        {"as many lines as the limit", u"a\nb"_s, 2, 1000, u"a\nb"_s},
        {"the budget in characters", u"abcdefgh"_s, 3, 5, u"abcde"_s},
        {"a character of many units", u"ab"_s + family + family + u"cd"_s, 3, 3, u"ab"_s + family},
        {"whichever comes first", u"abc\ndef"_s, 1, 6, u"abc\nde"_s},
        {"empty", QString(), 10, 100, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.first(shownTextLength(c.text, c.lineLimit, c.budget)), c.shown);
    }
}

} // namespace
