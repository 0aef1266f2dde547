// The transcript text with its playing band, on the offscreen platform.
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "ui/design/DesignColors.h"
#include "ui/design/PlaybackBand.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QAbstractTextDocumentLayout>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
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
            if (child->objectName() == u"playbackBand"_s)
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

} // namespace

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
                             QVariantMap{{u"start"_s, 5}, {u"end"_s, 8}, {u"address"_s, u"segment://12.25"_s}}};
    TranscriptWindow window({{u"transcript"_s, text}, {u"links"_s, links}});
    ASSERT_TRUE(window.document());
    const auto hrefAt = [&](int codeUnit) {
        QTextCursor cursor(window.document());
        cursor.setPosition(codeUnit + 1);
        return cursor.charFormat().anchorHref();
    };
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

    QSignalSpy clicks(window.edit(), SIGNAL(linkClicked(QString)));
    window.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    QRectF first;
    QMetaObject::invokeMethod(window.edit(), "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
    QTest::mouseClick(&window.view, Qt::LeftButton, {},
                      window.edit()->mapToScene(first.center() + QPointF(3, 0)).toPoint());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.front().front().toString(), u"segment://3.0"_s);
}
