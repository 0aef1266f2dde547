// The transcript text with its playing band, links and search marks, on the
// offscreen platform.
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"
#include "ui/design/PlaybackBand.h"
#include "ui/design/PlaybackRangeFeed.h"
#include "ui/design/SearchMarks.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/TranscriptTextDocument.h"
#include "ui/qml/design/WindowAppearance.h"
#include "support/HangBound.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTranscriptSentences =
    u"We met at nine. The release notes were reviewed line by line, and the budget numbers came last. "
    u"Everyone agreed to plan Thursday."_s;

// The transcript view alone in a window with the application's appearance.
struct TranscriptWindow {
    explicit TranscriptWindow(const QVariantMap& properties) {
        WindowAppearance::installFollowingTheme(view, theme, display);
        QVariantMap initial{{u"width"_s, 240}, {u"padding"_s, 6}, {u"textMargin"_s, 2}};
        initial.insert(properties);
        view.setInitialProperties(initial);
        view.setSource(QUrl(u"qrc:/Murmurscribe/Design/TranscriptTextView.qml"_s));
        EXPECT_EQ(view.status(), QQuickView::Ready);
    }

    QQuickItem* edit() const { return view.rootObject(); }
    QTextDocument* document() const {
        auto* text = edit() ? edit()->property("textDocument").value<QQuickTextDocument*>() : nullptr;
        return text ? text->textDocument() : nullptr;
    }
    // The band's pieces as drawn, top to bottom.
    QList<QQuickItem*> pieces() const {
        QList<QQuickItem*> found;
        for (QQuickItem* child : edit()->childItems()) {
            if (child->objectName() == u"playbackBand"_s && child->isVisible())
                found.append(child);
        }
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return found;
    }
    QList<qsizetype> markedCodeUnits() const {
        QList<qsizetype> marked;
        QTextCursor cursor(document());
        for (int i = 0; i < document()->characterCount() - 1; ++i) {
            cursor.setPosition(i + 1);
            if (PlaybackBandAttribute::isSet(cursor.charFormat()))
                marked.append(i);
        }
        return marked;
    }
    QColor foregroundAt(int position) const {
        QTextCursor cursor(document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    }
    // The link over a position of the document, as the view finds it.
    QString hrefAt(int position) const {
        const auto* links = edit()->findChild<TranscriptTextDocument*>();
        EXPECT_TRUE(links);
        return links ? links->linkAtPosition(position) : QString();
    }
    // The link of every position of the document, in order.
    QStringList hrefs() const {
        QStringList found;
        for (int i = 0; i < document()->characterCount() - 1; ++i)
            found.append(hrefAt(i));
        return found;
    }
    // The runs of the document with a background, as [from, to) positions,
    // neighbouring fragments joined; each must have the given colour.
    QList<CodeUnitRange> markRuns(const QColor& expected) const {
        QList<CodeUnitRange> runs;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().hasProperty(QTextFormat::BackgroundBrush))
                    continue;
                EXPECT_EQ(fragment.charFormat().background().color(), expected);
                const qsizetype from = fragment.position();
                if (!runs.isEmpty() && runs.back().to == from)
                    runs.back().to = from + fragment.length();
                else
                    runs.append({from, from + fragment.length()});
            }
        }
        return runs;
    }
    QString textOf(CodeUnitRange range) const {
        QTextCursor cursor(document());
        cursor.setPosition(static_cast<int>(range.from));
        cursor.setPosition(static_cast<int>(range.to), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }

    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    QQuickView view;
};

// The drawn pieces are the document's band, moved by the TextEdit's padding.
void expectPiecesFollowTheDocument(const TranscriptWindow& window) {
    const QList<QRectF> expected = playbackBandRects(*window.document(), 7);
    const QList<QQuickItem*> pieces = window.pieces();
    ASSERT_EQ(pieces.size(), expected.size());
    const QPointF padding(window.edit()->property("leftPadding").toDouble(),
                          window.edit()->property("topPadding").toDouble());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "piece " << i);
        EXPECT_EQ(QRectF(pieces[i]->position(), pieces[i]->size()), expected[i].translated(padding));
        EXPECT_DOUBLE_EQ(pieces[i]->property("radius").toDouble(), kPlaybackBandCornerRadius);
    }
}

qsizetype codeUnitOf(const QString& text, const QString& part) {
    return text.indexOf(part);
}

QVariantMap characterRange(int start, int end) {
    return {{u"start"_s, start}, {u"end"_s, end}};
}

// A paragraph of three segments as the detail page joins them, with "tea"
// matched in each. "e" with its combining accent is one character of two
// code units and the thumbs up with its skin tone one of four, so from the
// space after it on a character stands 4 code units before its position.
const QString kMarkedParagraph = u"Cafe\u0301 \U0001F44D\U0001F3FD tea first. Then more tea. And tea last."_s;
// The segments in characters: [0, 17), [18, 32), [33, 46), a joining space
// between each two.
const QVariantList kSegmentLinks{
    QVariantMap{{u"start"_s, 0}, {u"end"_s, 17}, {u"address"_s, u"segment://0.0"_s}},
    QVariantMap{{u"start"_s, 18}, {u"end"_s, 32}, {u"address"_s, u"segment://2.5"_s}},
    QVariantMap{{u"start"_s, 33}, {u"end"_s, 46}, {u"address"_s, u"segment://5.0"_s}}};
const QVariantList kTeaMarks{characterRange(7, 10), characterRange(28, 31), characterRange(37, 40)};

// [from, to) of each "tea" of the paragraph, in code units, which a document
// of a text without "\r\n" shares.
QList<CodeUnitRange> teaRuns(std::initializer_list<int> which) {
    QList<CodeUnitRange> all;
    for (qsizetype at = kMarkedParagraph.indexOf(u"tea"_s); at >= 0; at = kMarkedParagraph.indexOf(u"tea"_s, at + 1))
        all.append({at, at + 3});
    QList<CodeUnitRange> runs;
    for (const int index : which)
        runs.append(all.at(index));
    return runs;
}

QList<qsizetype> codeUnitsFrom(qsizetype from, qsizetype to) {
    QList<qsizetype> units;
    for (qsizetype i = from; i < to; ++i)
        units.append(i);
    return units;
}

// The number of layout passes of a document: each change that reaches its
// layout is one.
struct LayoutPasses {
    explicit LayoutPasses(QTextDocument& document)
        : connection(QObject::connect(document.documentLayout(), &QAbstractTextDocumentLayout::update, &document,
                                      [this] { ++count; })) {}
    ~LayoutPasses() { QObject::disconnect(connection); }
    LayoutPasses(const LayoutPasses&) = delete;
    LayoutPasses& operator=(const LayoutPasses&) = delete;

    int count = 0;
    QMetaObject::Connection connection;
};

} // namespace

static void PrintTo(const CodeUnitRange& range, std::ostream* os) {
    *os << '[' << range.from << ", " << range.to << ')';
}

TEST(TranscriptTextView, theBandFollowsTheWrappedLinesAsTheWidthChanges) {
    const QString sentence = u"The release notes were reviewed line by line, and the budget numbers came last."_s;
    const qsizetype start = codeUnitOf(kTranscriptSentences, sentence);
    TranscriptWindow window({{u"transcript"_s, kTranscriptSentences},
                             {u"playbackStart"_s, start},
                             {u"playbackEnd"_s, start + sentence.size()}});
    ASSERT_TRUE(window.document());
    const qsizetype narrowPieces = window.pieces().size();
    EXPECT_GE(narrowPieces, 3);
    expectPiecesFollowTheDocument(window);

    window.edit()->setWidth(520);
    EXPECT_LT(window.pieces().size(), narrowPieces);
    expectPiecesFollowTheDocument(window);

    window.edit()->setProperty("lineGap", 12);
    const QList<QQuickItem*> wide = window.pieces();
    ASSERT_FALSE(wide.isEmpty());
    const QList<QRectF> expected = playbackBandRects(*window.document(), 12);
    EXPECT_DOUBLE_EQ(wide.front()->height(), expected.front().height());
}

// The band's pieces stay the same items as the band moves, growing or
// shrinking by the lines it gains or loses: a playing note moves it four
// times a second, and pieces made anew each time cost their objects and the
// QML collector's runs over them.
TEST(TranscriptTextView, theBandMovesItsPiecesRatherThanMakingThemAnew) {
    const QString first = u"The release notes were reviewed line by line, and the budget numbers came last."_s;
    const QString second = u"and the budget numbers came last."_s;
    const qsizetype firstStart = codeUnitOf(kTranscriptSentences, first);
    const qsizetype secondStart = codeUnitOf(kTranscriptSentences, second);
    ASSERT_GE(secondStart, 0);
    TranscriptWindow window({{u"transcript"_s, kTranscriptSentences},
                             {u"playbackStart"_s, firstStart},
                             {u"playbackEnd"_s, firstStart + first.size()}});
    ASSERT_TRUE(window.document());
    QList<QPointer<QQuickItem>> kept;
    for (QQuickItem* piece : window.pieces())
        kept.append(piece);
    ASSERT_GE(kept.size(), 3);
    const QRectF firstPlace(kept.front()->position(), kept.front()->size());

    window.edit()->setProperty("playbackRange", characterRange(int(secondStart), int(secondStart + second.size())));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QQuickItem*> moved = window.pieces();
    ASSERT_FALSE(moved.isEmpty());
    ASSERT_LT(moved.size(), kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "piece " << i);
        if (i < moved.size())
            EXPECT_TRUE(moved.contains(kept[i].data()));
        else
            EXPECT_TRUE(kept[i].isNull() || !moved.contains(kept[i].data()));
    }
    EXPECT_NE(QRectF(moved.front()->position(), moved.front()->size()), firstPlace);
    expectPiecesFollowTheDocument(window);

    window.edit()->setProperty("playbackRange", characterRange(int(firstStart), int(firstStart + first.size())));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.pieces().size(), kept.size());
    // The lines the band left and takes again are drawn by the pieces that
    // drew them before, not by new ones.
    for (const QPointer<QQuickItem>& piece : kept)
        EXPECT_TRUE(window.pieces().contains(piece.data()));
    expectPiecesFollowTheDocument(window);
}

// A view as it is made lays its transcript out once, at its width, with the
// band, the links and the line gap already on it: a document filled before
// the TextEdit completed was laid out again as it completed and once more at
// its width, which made each card of a long note lay its text out three times.
TEST(TranscriptTextView, aViewAsItIsMadeLaysItsTextOutOnceAtItsWidth) {
    const QString sentence = u"The release notes were reviewed line by line, and the budget numbers came last."_s;
    const qsizetype start = codeUnitOf(kTranscriptSentences, sentence);
    TranscriptWindow window({{u"transcript"_s, u"x"_s}});
    QQmlComponent component(window.view.engine(), QUrl(u"qrc:/Murmurscribe/Design/TranscriptTextView.qml"_s));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    QObject* made = component.beginCreate(window.view.rootContext());
    ASSERT_TRUE(made);
    auto* edit = qobject_cast<QQuickItem*>(made);
    ASSERT_TRUE(edit);
    edit->setParentItem(window.view.contentItem());
    edit->setWidth(240);
    edit->setProperty("padding", 6);
    edit->setProperty("textMargin", 2);
    edit->setProperty("transcript", kTranscriptSentences);
    edit->setProperty("playbackStart", start);
    edit->setProperty("playbackEnd", start + sentence.size());
    edit->setProperty("links", QVariantList{QVariantMap{{u"start"_s, 0}, {u"end"_s, 2}, {u"address"_s, u"a"_s}}});
    QTextDocument* doc = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // The width of each layout pass of the transcript (an empty document's
    // cost nothing).
    QList<qreal> widths;
    QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, doc,
                     [&] {
                         if (doc->characterCount() > 1)
                             widths.append(doc->textWidth());
                     });
    component.completeCreate();
    EXPECT_EQ(doc->toPlainText(), kTranscriptSentences);
    EXPECT_EQ(widths.size(), 1);
    EXPECT_EQ(widths.count(doc->textWidth()), widths.size());
    EXPECT_LT(doc->textWidth(), 240);
    EXPECT_GT(edit->property("lineCount").toInt(), 2);
    // The band as a view made at once has it.
    TranscriptWindow reference({{u"transcript"_s, kTranscriptSentences},
                                {u"playbackStart"_s, start},
                                {u"playbackEnd"_s, start + sentence.size()}});
    EXPECT_EQ(playbackBandRects(*doc, 7), playbackBandRects(*reference.document(), 7));
    EXPECT_EQ(edit->property("lineCount"), reference.edit()->property("lineCount"));
    delete made;
}

TEST(TranscriptTextView, theTranscriptIsNeverReadAsMarkup) {
    const QString markup = u"<b>loud</b> &amp; <a href=\"x\">clear</a>"_s;
    TranscriptWindow window({{u"transcript"_s, markup}, {u"playbackStart"_s, 0}, {u"playbackEnd"_s, 4}});
    ASSERT_TRUE(window.document());
    EXPECT_EQ(window.document()->toPlainText(), markup);
    EXPECT_EQ(window.edit()->property("text").toString(), markup);
}

TEST(TranscriptTextView, aNewRangeInCharactersUnmarksTheOldOneAndAnEmptyRangeDrawsNoBand) {
    // The thumbs up with its skin tone is one character of four code units.
    const QString transcript = u"\U0001F44D\U0001F3FD Hello there. See you soon."_s;
    TranscriptWindow window({{u"transcript"_s, transcript}, {u"playbackStart"_s, 2}, {u"playbackEnd"_s, 14}});
    ASSERT_TRUE(window.document());
    QList<qsizetype> hello;
    for (qsizetype i = 5; i < 17; ++i)
        hello.append(i);
    EXPECT_EQ(window.markedCodeUnits(), hello);

    window.edit()->setProperty("playbackStart", 15);
    window.edit()->setProperty("playbackEnd", 27);
    QList<qsizetype> seeYou;
    for (qsizetype i = 18; i < 30; ++i)
        seeYou.append(i);
    EXPECT_EQ(window.markedCodeUnits(), seeYou);
    EXPECT_EQ(window.pieces().size(), 1);

    window.edit()->setProperty("playbackEnd", 15);
    EXPECT_TRUE(window.markedCodeUnits().isEmpty());
    EXPECT_TRUE(window.pieces().isEmpty());
}

TEST(TranscriptTextView, thePlayingWordsKeepTheirColourOverTheBandInTheLightLookAndTurnAccentInTheDark) {
    TranscriptWindow window({{u"transcript"_s, kTranscriptSentences}, {u"playbackStart"_s, 0}, {u"playbackEnd"_s, 15}});
    ASSERT_TRUE(window.document());
    const QColor lightText = colorToken(ColorToken::messageText).light;
    EXPECT_EQ(window.foregroundAt(3), lightText);
    ASSERT_FALSE(window.pieces().isEmpty());
    EXPECT_EQ(window.pieces().front()->property("color").value<QColor>(),
              colorToken(ColorToken::playbackBandFill).light);

    window.theme.setCurrentTheme(AppTheme::dark);
    EXPECT_EQ(window.foregroundAt(3), colorToken(ColorToken::accent).dark);
    ASSERT_FALSE(window.pieces().isEmpty());
    EXPECT_EQ(window.pieces().front()->property("color").value<QColor>().alpha(), 0);
}

TEST(TranscriptTextView, linksLandOnTheirCharactersAcrossEmojiAndSurviveTheBandAndAClickSendsTheAddress) {
    // "😀" is two code units and "👍🏽" four: user-perceived characters 2 and 4.
    const QString text = u"再見 😀 see 👍🏽 you"_s;
    const QVariantList links{QVariantMap{{u"start"_s, 0}, {u"end"_s, 2}, {u"address"_s, u"segment://3.0"_s}},
                             QVariantMap{{u"start"_s, 5}, {u"end"_s, 8}, {u"address"_s, u"segment://12.25"_s}},
                             QVariantMap{{u"start"_s, 11}, {u"end"_s, 14}, {u"address"_s, u"segment://20.0"_s}}};
    TranscriptWindow window({{u"transcript"_s, text}, {u"links"_s, links}});
    ASSERT_TRUE(window.document());
    const auto hrefAt = [&](int codeUnit) { return window.hrefAt(codeUnit); };
    EXPECT_EQ(hrefAt(0), u"segment://3.0"_s);
    EXPECT_EQ(hrefAt(1), u"segment://3.0"_s);
    EXPECT_EQ(hrefAt(2), QString()) << "the space after the link";
    // "see" starts after "再見 😀 " (6 code units).
    EXPECT_EQ(hrefAt(6), u"segment://12.25"_s);
    EXPECT_EQ(hrefAt(8), u"segment://12.25"_s);
    EXPECT_EQ(hrefAt(9), QString());

    // Moving the band over a link and away again keeps the link.
    window.edit()->setProperty("playbackStart", 5);
    window.edit()->setProperty("playbackEnd", 8);
    window.edit()->setProperty("playbackEnd", 5);
    EXPECT_EQ(hrefAt(6), u"segment://12.25"_s);

    // A click sends the address of the link under it, and only a click on
    // a character of a link does.
    window.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view, kHangBoundMs));
    const auto edgeOf = [&](int position) {
        QRectF edge;
        QMetaObject::invokeMethod(window.edit(), "positionToRectangle", Q_RETURN_ARG(QRectF, edge),
                                  Q_ARG(int, position));
        return edge;
    };
    // The middle of the character that starts at a position and ends at the next.
    const auto middleOf = [&](int position, int next) {
        const QRectF from = edgeOf(position);
        return QPointF((from.x() + edgeOf(next).x()) / 2, from.center().y());
    };
    const QRectF line = edgeOf(0);
    struct Click {
        const char* name;
        QPointF at;
        QString address;
    };
    const Click clicksOn[] = {
        {"the first character", middleOf(0, 1), u"segment://3.0"_s},
        {"the space after the first link", middleOf(2, 3), QString()},
        {"the second link", middleOf(7, 8), u"segment://12.25"_s},
        {"the emoji between the links", middleOf(3, 5), QString()},
        {"the last character", middleOf(17, 18), u"segment://20.0"_s},
        {"past the end of the line", QPointF(window.edit()->width() - 4, line.center().y()), QString()},
    };
    for (const Click& click : clicksOn) {
        SCOPED_TRACE(click.name);
        QSignalSpy clicks(window.edit(), SIGNAL(linkClicked(QString)));
        QTest::mouseClick(&window.view, Qt::LeftButton, {}, window.edit()->mapToScene(click.at).toPoint());
        if (click.address.isEmpty()) {
            EXPECT_EQ(clicks.count(), 0);
        } else {
            ASSERT_EQ(clicks.count(), 1);
            EXPECT_EQ(clicks.front().front().toString(), click.address);
        }
    }
}

// Marks lie on exactly their characters however many code units each takes,
// and the band crossing them, starting on one and going back again keeps
// them, the links, and the colour of the playing words.
TEST(TranscriptTextView, searchMarksStayOnTheirCharactersWhileTheBandMovesAcrossThemAndBack) {
    TranscriptWindow window({{u"transcript"_s, kMarkedParagraph},
                             {u"links"_s, kSegmentLinks},
                             {u"searchMarks"_s, kTeaMarks},
                             {u"playbackStart"_s, 0},
                             {u"playbackEnd"_s, 17}});
    ASSERT_TRUE(window.document());
    const QColor mark = searchHighlightColor(false);
    const QList<CodeUnitRange> allTea = teaRuns({0, 1, 2});
    ASSERT_EQ(window.markRuns(mark), allTea);
    for (const CodeUnitRange& run : allTea)
        EXPECT_EQ(window.textOf(run), u"tea"_s);
    const QStringList links = window.hrefs();
    EXPECT_EQ(links.at(0), u"segment://0.0"_s);
    EXPECT_EQ(links.at(21), QString()) << "the joining space";
    EXPECT_EQ(links.at(codeUnitOf(kMarkedParagraph, u"more"_s)), u"segment://2.5"_s);

    const QColor lightText = colorToken(ColorToken::messageText).light;
    struct Step {
        const char* name;
        int start;
        int end;
        qsizetype fromUnit;
        qsizetype toUnit;
    };
    const Step steps[] = {
        {"the second segment", 18, 32, 22, 36},
        {"the last two", 18, 46, 22, 50},
        {"from the first mark on", 7, 17, 11, 21},
        {"back to the first segment", 0, 17, 0, 21},
        {"none", 0, 0, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        LayoutPasses passes(*window.document());
        window.edit()->setProperty("playbackStart", step.start);
        window.edit()->setProperty("playbackEnd", step.end);
        EXPECT_LE(passes.count, 2) << "one per end of the band that moved";
        EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(step.fromUnit, step.toUnit));
        EXPECT_EQ(window.markRuns(mark), allTea);
        EXPECT_EQ(window.hrefs(), links);
        // A mark sets a background only: the band's words, marked ones too,
        // keep the text's colour.
        for (qsizetype unit = step.fromUnit; unit < step.toUnit; ++unit)
            ASSERT_EQ(window.foregroundAt(static_cast<int>(unit)), lightText) << "at " << unit;
    }
}

// New marks replace the old ones in one change of the document, and the
// band and the links over them stay as they were.
TEST(TranscriptTextView, newSearchMarksReplaceTheOldInOneChangeAndKeepTheBandAndLinks) {
    TranscriptWindow window({{u"transcript"_s, kMarkedParagraph},
                             {u"links"_s, kSegmentLinks},
                             {u"searchMarks"_s, kTeaMarks},
                             {u"playbackStart"_s, 18},
                             {u"playbackEnd"_s, 32}});
    ASSERT_TRUE(window.document());
    const QList<qsizetype> band = window.markedCodeUnits();
    ASSERT_EQ(band, codeUnitsFrom(22, 36));
    const QStringList links = window.hrefs();
    const QColor mark = searchHighlightColor(false);
    const qsizetype then = codeUnitOf(kMarkedParagraph, u"Then"_s);
    struct Case {
        const char* name;
        QVariantList marks;
        QList<CodeUnitRange> runs;
    };
    const Case cases[] = {
        {"the one inside the band", {characterRange(28, 31)}, teaRuns({1})},
        {"none", {}, {}},
        {"the accented word and one over the band's start",
         {characterRange(0, 4), characterRange(18, 22)},
         {{0, 5}, {then, then + 4}}},
        {"all three again", kTeaMarks, teaRuns({0, 1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutPasses passes(*window.document());
        window.edit()->setProperty("searchMarks", c.marks);
        EXPECT_EQ(passes.count, 1);
        EXPECT_EQ(window.markRuns(mark), c.runs);
        EXPECT_EQ(window.markedCodeUnits(), band);
        EXPECT_EQ(window.hrefs(), links);
        EXPECT_EQ(window.foregroundAt(static_cast<int>(then)), colorToken(ColorToken::messageText).light);
    }
    EXPECT_EQ(window.textOf({0, 5}), u"Cafe\u0301"_s);
}

// Ranges are clamped to the text as the links are; what is left of one
// outside it, or of an empty or reversed one, marks nothing.
TEST(TranscriptTextView, searchMarksOutsideTheTextOrEmptyMarkNothing) {
    struct Case {
        const char* name;
        QString text;
        QVariantList marks;
        QStringList marked;
    };
    const Case cases[] = {
        {"empty", kMarkedParagraph, {characterRange(9, 9)}, {}},
        {"reversed", kMarkedParagraph, {characterRange(10, 7)}, {}},
        {"after the text", kMarkedParagraph, {characterRange(46, 50), characterRange(60, 70)}, {}},
        {"before the text", kMarkedParagraph, {characterRange(-5, -1)}, {}},
        {"across the start", kMarkedParagraph, {characterRange(-3, 2)}, {u"Ca"_s}},
        {"across the end", kMarkedParagraph, {characterRange(43, 99)}, {u"st."_s}},
        {"not a range", kMarkedParagraph, {QVariant(u"7-10"_s), characterRange(7, 10)}, {u"tea"_s}},
        // The document keeps "\r\n" as one block separator.
        {"after a Windows line break", u"a\r\nb tea"_s, {characterRange(4, 7)}, {u"tea"_s}},
        {"an empty text", QString(), {characterRange(0, 3)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptWindow window({{u"transcript"_s, c.text}, {u"searchMarks"_s, c.marks}});
        ASSERT_TRUE(window.document());
        QStringList marked;
        for (const CodeUnitRange& run : window.markRuns(searchHighlightColor(false)))
            marked.append(window.textOf(run));
        EXPECT_EQ(marked, c.marked);
    }
}

// The mark is the accent at 28 % in the light look and 35 % in the dark
// one, and follows the window's appearance with the band's words.
TEST(TranscriptTextView, searchMarksTakeTheMarkOfTheWindowsAppearance) {
    TranscriptWindow window({{u"transcript"_s, kMarkedParagraph},
                             {u"searchMarks"_s, kTeaMarks},
                             {u"playbackStart"_s, 0},
                             {u"playbackEnd"_s, 17}});
    ASSERT_TRUE(window.document());
    const QColor light = searchHighlightColor(false);
    const QColor dark = searchHighlightColor(true);
    ASSERT_NE(light, dark);
    EXPECT_EQ(window.markRuns(light), teaRuns({0, 1, 2}));
    const qsizetype firstTea = teaRuns({0}).front().from;
    EXPECT_EQ(window.foregroundAt(static_cast<int>(firstTea)), colorToken(ColorToken::messageText).light);

    window.theme.setCurrentTheme(AppTheme::dark);
    EXPECT_EQ(window.markRuns(dark), teaRuns({0, 1, 2}));
    EXPECT_EQ(window.foregroundAt(static_cast<int>(firstTea)), colorToken(ColorToken::accent).dark);
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(0, 21));

    window.theme.setCurrentTheme(AppTheme::light);
    EXPECT_EQ(window.markRuns(light), teaRuns({0, 1, 2}));
}

// A band given as one range moves with one layout of the text, where its
// two ends given one after the other take one each; without it the two
// ends count again.
TEST(TranscriptTextView, aBandGivenAsOneRangeMovesInOneLayout) {
    TranscriptWindow window({{u"transcript"_s, kMarkedParagraph},
                             {u"links"_s, kSegmentLinks},
                             {u"searchMarks"_s, kTeaMarks},
                             {u"playbackRange"_s, characterRange(0, 17)}});
    ASSERT_TRUE(window.document());
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(0, 21));
    {
        LayoutPasses passes(*window.document());
        window.edit()->setProperty("playbackRange", characterRange(18, 32));
        EXPECT_EQ(passes.count, 1);
    }
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(22, 36));
    EXPECT_EQ(window.markRuns(searchHighlightColor(false)), teaRuns({0, 1, 2}));

    window.edit()->setProperty("playbackStart", 33);
    window.edit()->setProperty("playbackEnd", 46);
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(22, 36)) << "the range stands in for the two ends";
    window.edit()->setProperty("playbackRange", QVariant());
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(37, 50));
}

// A band that moves in C++ comes through a feed bound once, in one layout
// per move, with no new value through QML; the bound range stands again
// once the feed goes.
TEST(TranscriptTextView, aFedBandMovesInOneLayoutAndTheBoundRangeStandsAgainWithoutTheFeed) {
    TranscriptWindow window({{u"transcript"_s, kMarkedParagraph}, {u"playbackRange"_s, characterRange(0, 17)}});
    ASSERT_TRUE(window.document());
    PlaybackRangeFeed feed;
    ASSERT_TRUE(window.edit()->setProperty("playbackRangeFeed", QVariant::fromValue<QObject*>(&feed)));
    EXPECT_TRUE(window.markedCodeUnits().isEmpty()) << "an empty feed plays nothing";
    {
        LayoutPasses passes(*window.document());
        feed.setRange({18, 32});
        EXPECT_EQ(passes.count, 1);
    }
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(22, 36));
    window.edit()->setProperty("playbackRange", characterRange(33, 46));
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(22, 36)) << "the feed stands in for the bound range";
    window.edit()->setProperty("playbackRangeFeed", QVariant::fromValue<QObject*>(nullptr));
    EXPECT_EQ(window.markedCodeUnits(), codeUnitsFrom(37, 50));
}

// A view made with a reserved piece draws its first band with it: the step
// that starts playing a text makes no item.
TEST(TranscriptTextView, aReservedPieceWaitsHiddenAndDrawsTheFirstBand) {
    TranscriptWindow window({{u"transcript"_s, kTranscriptSentences}, {u"reservedBandPieces"_s, 1}});
    ASSERT_TRUE(window.document());
    QList<QPointer<QQuickItem>> made;
    for (QQuickItem* child : window.edit()->childItems()) {
        if (child->objectName() == u"playbackBand"_s)
            made.append(child);
    }
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(window.pieces().isEmpty()) << "hidden until a band comes";
    window.edit()->setProperty("playbackRange", characterRange(0, 15));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.pieces().size(), 1);
    EXPECT_EQ(window.pieces().front(), made.front().data());
    expectPiecesFollowTheDocument(window);
}
