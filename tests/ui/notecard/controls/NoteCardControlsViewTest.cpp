// The note card's small controls on the offscreen platform.
#include "state/TranslationFailureText.h"
#include "state/VirevidStateRecords.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "ui/design/DesignColors.h"
#include "ui/notecard/NoteCardControls.h"
#include "ui/notecard/NoteCardControlsHighlight.h"
#include "ui/view/QuickViewHarness.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFontInfo>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A long text of one sentence said again, with "ri" in every sentence.
QString sentencesOfAtLeast(qsizetype characters) {
    // Whole sentences of 24 characters are appended, so the length is the first multiple of 24
    // that reaches the request: 60'000 gives 2500 sentences, 100 would give 120. Each sentence
    // holds "ri" three times, in "Maria", "writes" and "brief", and no two of them touch.
    QString text;
    while (text.size() < characters)
        text += u"Maria writes the brief. "_s;
    return text;
}

// Resolves the token for one appearance before applying the opacity, so an expected colour keeps
// any alpha the token has of its own.
QColor token(ColorToken name, bool dark = false, double opacity = 1) {
    return withOpacity(colorToken(name).resolved(dark), opacity);
}

// Reads the colour through the property system, since the items are declared in QML and have no
// C++ type here. An item without such a property yields an invalid colour rather than an error.
QColor colorOf(QObject* item) {
    return item->property("color").value<QColor>();
}

// Red, green and blue must match exactly, while alpha may differ by less than 0.01. An opacity
// such as 0.08 does not survive rounding to 8 bits unchanged: it becomes 20/255, about 0.078.
bool sameColor(const QColor& a, const QColor& b) {
    return a.rgb() == b.rgb() && std::abs(a.alphaF() - b.alphaF()) < 0.01;
}

// Mapped to the scene because the mouse functions of QTest take positions in the window, not in
// the item.
QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// One state of the button: the properties set on top of the host's own, and the symbol's colour at
// rest and under the pointer.
struct ButtonCase {
    const char* name;
    QVariantMap properties;
    QColor before;
    QColor hovered;
};

TEST(ActionIconButton, coloursItsSymbolByTheFirstRuleBeforeAndAfterHover) {
    const ButtonCase cases[] = {
        {"plain", {}, token(ColorToken::secondaryText), token(ColorToken::primaryText)},
        {"active", {{u"isActive"_s, true}}, token(ColorToken::primaryText), token(ColorToken::primaryText)},
        {"destructive and active",
         {{u"isActive"_s, true}, {u"isDestructive"_s, true}},
         token(ColorToken::secondaryText),
         token(ColorToken::errorRed)},
        {"disabled",
         {{u"isDisabled"_s, true}, {u"isActive"_s, true}},
         token(ColorToken::secondaryText, false, 0.4),
         token(ColorToken::secondaryText, false, 0.4)},
    };
    for (const ButtonCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A window for each case, so neither the pointer's place nor a property set by an earlier
        // case carries over.
        QuickViewHarness window;
        window.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ButtonHost.qml")));
        QQuickItem* button = window.item(u"actionIconButton"_s);
        ASSERT_TRUE(button);
        for (auto property = test.properties.cbegin(); property != test.properties.cend(); ++property)
            button->setProperty(property.key().toUtf8().constData(), property.value());
        window.settle();
        QQuickItem* symbol = button->findChild<QQuickItem*>(u"actionIconSymbol"_s);
        QQuickItem* background = button->findChild<QQuickItem*>(u"actionIconBackground"_s);
        ASSERT_TRUE(symbol && background);
        EXPECT_TRUE(sameColor(colorOf(symbol), test.before)) << colorOf(symbol).name(QColor::HexArgb).toStdString();
        EXPECT_EQ(colorOf(background).alpha(), 0);

        QTest::mouseMove(window.view.get(), centreOf(button));
        // Hover is awaited in two steps, first the flag and then the eased amount. Colours are
        // compared only at the ends, 1 and 0, because anything between depends on when the
        // animation is looked at.
        ASSERT_TRUE(spinUntil([&] { return button->property("isHovered").toBool(); }));
        // Once the hover's ease-out has run its course.
        ASSERT_TRUE(spinUntil([&] { return button->property("hoverAmount").toDouble() == 1; }));
        // The faint background is expected in every case, the disabled one included; only the
        // symbol's colour tells the states apart.
        EXPECT_TRUE(sameColor(colorOf(background), token(ColorToken::secondaryText, false, 0.08)));
        EXPECT_TRUE(sameColor(colorOf(symbol), test.hovered)) << colorOf(symbol).name(QColor::HexArgb).toStdString();

        // A point in the host beside the button, so the pointer leaves the button while staying in
        // the window. The symbol and the background must then return to exactly the state they
        // started from.
        QTest::mouseMove(window.view.get(), QPoint(110, 50));
        ASSERT_TRUE(spinUntil([&] { return !button->property("isHovered").toBool(); }));
        ASSERT_TRUE(spinUntil([&] { return button->property("hoverAmount").toDouble() == 0; }));
        EXPECT_TRUE(sameColor(colorOf(symbol), test.before));
        EXPECT_EQ(colorOf(background).alpha(), 0);
    }
}

TEST(ActionIconButton, pressesCallTheActionUnlessDisabledAndTheHelpIsItsName) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        QuickViewHarness window;
        window.loadUi(u"notecard/ActionIconButton.qml"_s,
                      {{u"icon"_s, u"trash"_s}, {u"help"_s, u"Delete"_s}, {u"isDisabled"_s, disabled}});
        // The signal is declared in QML, so the spy has to find it by its signature; there is no
        // C++ member to point to.
        QSignalSpy actions(window.root(), SIGNAL(action()));
        QQuickItem* button = window.item(u"actionIconPressButton"_s);
        ASSERT_TRUE(button);
        EXPECT_DOUBLE_EQ(button->width(), 28);
        EXPECT_DOUBLE_EQ(button->height(), 28);
        // A corner of the frame is part of the hit area.
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(1, 1)).toPoint());
        // A disabled button still occupies its frame and is still pressed here, but the press must
        // not reach the action.
        EXPECT_EQ(actions.count(), disabled ? 0 : 1);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        // The name comes from the help text, not from the icon: "Delete", where the icon is
        // "trash".
        EXPECT_EQ(accessible->text(QAccessible::Name), u"Delete"_s);
    }
}

TEST(StopTranscriptionButton, isNamedStopTranscriptionAndDarkensUnderThePointer) {
    QuickViewHarness window;
    window.loadUi(u"notecard/StopTranscriptionButton.qml"_s);
    QSignalSpy actions(window.root(), SIGNAL(action()));
    QQuickItem* button = window.item(u"stopTranscriptionPressButton"_s);
    QQuickItem* symbol = window.item(u"stopTranscriptionSymbol"_s);
    ASSERT_TRUE(button && symbol);
    EXPECT_DOUBLE_EQ(button->width(), 20);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), u"Stop Transcription"_s);
    EXPECT_TRUE(sameColor(colorOf(symbol), token(ColorToken::secondaryText)));

    QTest::mouseMove(window.view.get(), centreOf(button));
    // Polled on the colour itself, so the test holds whether the change is immediate or eased.
    ASSERT_TRUE(spinUntil([&] { return sameColor(colorOf(symbol), token(ColorToken::primaryText)); }));
    // The pointer already rests on the button, so this press also shows that hovering does not get
    // in the way of the action.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(actions.count(), 1);
}

// A missing pair's failure offers no Retry, which cannot help: the text
// takes the whole row, and the row takes no Tab stop.
TEST(TranslationFailureInlineView, aMissingPairOffersNoRetryAndItsTextTakesTheRow) {
    for (const TranslationFailureKind kind :
         {TranslationFailureKind::assetNotInstalled, TranslationFailureKind::unsupportedPair}) {
        SCOPED_TRACE(static_cast<int>(kind));
        QuickViewHarness window;
        const TranslationFailureKindValue failure(kind);
        // The value type travels to QML inside a QVariant. The view is 180 wide, which is the
        // number the trailing edges below are worked out from.
        window.loadUi(u"notecard/TranslationFailureInlineView.qml"_s, {{u"failure"_s, QVariant::fromValue(failure)}},
                      QSize(180, 200));
        QQuickItem* message = window.item(u"translationFailureMessage"_s);
        QQuickItem* retry = window.item(u"translationFailureRetry"_s);
        ASSERT_TRUE(message && retry);
        // Retry is still found by name although it is not offered: it stays in the item tree and
        // is only hidden, so visibility is what has to be checked.
        EXPECT_FALSE(retry->isVisible());
        EXPECT_EQ(message->property("text").toString(), translationFailureKindMessage(kind));
        // With no Retry beside it the text runs to the trailing inset of 10, so its right edge is
        // at 170.
        EXPECT_DOUBLE_EQ(message->x() + message->width(), 180 - 10);
        EXPECT_FALSE(message->property("truncated").toBool());
        EXPECT_GE(window.root()->implicitHeight(), message->height() + 16);
        QSignalSpy retries(window.root(), SIGNAL(retry()));
        // Presses the trailing end of the first line, where Retry ends when it is offered, to show
        // that the hidden one leaves no active area behind.
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, QPoint(170, 12));
        EXPECT_EQ(retries.count(), 0);
    }
}

TEST(TranslationFailureInlineView, wrapsTheWholeMessageAndKeepsRetryInTheRow) {
    QuickViewHarness window;
    const TranslationFailureKindValue failure(TranslationFailureKind::timedOut);
    window.loadUi(u"notecard/TranslationFailureInlineView.qml"_s, {{u"failure"_s, QVariant::fromValue(failure)}},
                  QSize(180, 200));
    QQuickItem* root = window.root();
    EXPECT_EQ(root->objectName(), u"translationFailureInline"_s);
    QQuickItem* message = window.item(u"translationFailureMessage"_s);
    QQuickItem* retry = window.item(u"translationFailureRetry"_s);
    ASSERT_TRUE(message && retry);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(message->property("text").toString(), translationFailureKindMessage(TranslationFailureKind::timedOut));
    // Wrapping is a precondition of the checks below: with a single line, aligning Retry to the
    // first line would look the same as aligning it to the last.
    EXPECT_GT(message->property("lineCount").toInt(), 1);
    EXPECT_FALSE(message->property("truncated").toBool());
    // Retry ends at the trailing inset, on the first line's baseline.
    EXPECT_DOUBLE_EQ(retry->x() + retry->width(), 180 - 10);
    // Each baseline is the item's top plus its own offset, so texts of different heights can be
    // compared. Half a pixel is allowed for rounding.
    EXPECT_NEAR(retry->y() + retry->baselineOffset(), message->y() + message->baselineOffset(), 0.5);
    // The text has to stop at least 8 pixels before Retry begins, so a long message wraps instead
    // of running under it.
    EXPECT_GE(retry->x() - (message->x() + message->width()), 8);
    // The row grows with the wrapped message and keeps at least 16 pixels of height beyond it; a
    // fixed height would cut the later lines.
    EXPECT_GE(root->implicitHeight(), message->height() + 16);

    QSignalSpy retries(root, SIGNAL(retry()));
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(retry));
    EXPECT_EQ(retries.count(), 1);
}

TEST(TranslatingIndicatorBar, withReducedMotionTheBarStandsCentredAndStill) {
    QuickViewHarness window;
    // Set before the component is loaded, so the bar is created with reduced motion and never
    // starts a sweep that would have to be stopped.
    window.display.setReduceMotion(true);
    window.loadUi(u"notecard/TranslatingIndicatorBar.qml"_s);
    QQuickItem* bar = window.item(u"translatingBar"_s);
    QObject* sweep = window.root()->findChild<QObject*>(u"translatingSweep"_s);
    ASSERT_TRUE(bar && sweep);
    // A bar of 48 starting at 36 is centred in a track of 120, since (120 - 48) / 2 is 36.
    EXPECT_DOUBLE_EQ(bar->x(), 36);
    EXPECT_DOUBLE_EQ(bar->width(), 48);
    EXPECT_FALSE(sweep->property("running").toBool());
    // The offset remains at -1 although the bar stands in the middle, so under reduced motion the
    // bar's place does not follow from the offset.
    EXPECT_DOUBLE_EQ(window.root()->property("shimmerOffset").toDouble(), -1);
    EXPECT_EQ(window.item(u"translatingText"_s)->property("text").toString(), u"Translating..."_s);
}

TEST(TranslatingIndicatorBar, otherwiseTheBarSweepsInFromTheLeft) {
    QuickViewHarness window;
    window.loadUi(u"notecard/TranslatingIndicatorBar.qml"_s);
    QQuickItem* bar = window.item(u"translatingBar"_s);
    QObject* sweep = window.root()->findChild<QObject*>(u"translatingSweep"_s);
    ASSERT_TRUE(bar && sweep);
    EXPECT_TRUE(sweep->property("running").toBool());
    // Starting wholly left of the track, the bar comes into it.
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible() && bar->width() > 0; }));
    // Asks for more than 0.9 and not for an exact value, because polling a running animation may
    // miss any single value.
    ASSERT_TRUE(spinUntil([&] { return window.root()->property("shimmerOffset").toDouble() > 0.9; }));
}

TEST(VideoMessageThumbnail, showsVideoWhileLoadingAndFilmWhenTheFileIsMissing) {
    // Nothing is written into this directory, so the file named below does not exist and its read
    // has to fail.
    TempDir dir;
    QuickViewHarness window;
    window.loadUi(u"notecard/VideoMessageThumbnail.qml"_s);
    QQuickItem* placeholder = window.item(u"videoThumbnailPlaceholder"_s);
    ASSERT_TRUE(placeholder);
    // Set without turning the event loop: the read cannot have come back.
    window.root()->setProperty("url", QUrl::fromLocalFile(dir.file(u"missing.jpg"_s)));
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->property("name").toString(), u"video"_s);
    // Only the failure changes the symbol from "video" to "film"; the placeholder itself stays
    // visible throughout, since there is still no picture to cover it.
    ASSERT_TRUE(spinUntil([&] { return window.root()->property("didFailToLoad").toBool(); }));
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->property("name").toString(), u"film"_s);
}

TEST(VideoMessageThumbnail, showsTheImageWhileOnScreenAndDropsItWhenHidden) {
    TempDir dir;
    const QString picture = dir.file(u"still.png"_s);
    QImage image(64, 36, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture));
    QuickViewHarness window;
    window.loadUi(u"notecard/VideoMessageThumbnail.qml"_s, {{u"url"_s, QUrl::fromLocalFile(picture)}});
    QQuickItem* root = window.root();
    QQuickItem* placeholder = window.item(u"videoThumbnailPlaceholder"_s);
    ASSERT_TRUE(spinUntil([&] { return root->property("hasImage").toBool(); }));
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_FALSE(root->property("didFailToLoad").toBool());

    // Hides the picture item itself, not the window, because leaving the screen is judged by that
    // item. The image must be gone at once, so the next check does not wait.
    window.item(u"videoThumbnailPicture"_s)->setVisible(false);
    EXPECT_FALSE(root->property("hasImage").toBool());
    window.item(u"videoThumbnailPicture"_s)->setVisible(true);
    // Showing the item again starts a new read, which finishes later and so has to be awaited. The
    // url is not set a second time.
    ASSERT_TRUE(spinUntil([&] { return root->property("hasImage").toBool(); }));
}

TEST(VideoMessageThumbnail, onlyTheRoundedFrameTakesPresses) {
    QuickViewHarness window;
    window.loadUi(u"notecard/VideoMessageThumbnail.qml"_s);
    QSignalSpy actions(window.root(), SIGNAL(action()));
    QQuickItem* button = window.item(u"videoThumbnailButton"_s);
    ASSERT_TRUE(button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), u"View Full Transcript"_s);
    // The corner lies inside the button's rectangle but outside its rounded frame, so this press
    // must do nothing. The action icon button is the opposite case: there the corner counts.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(1, 1)).toPoint());
    EXPECT_EQ(actions.count(), 0);
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(actions.count(), 1);
}

// The characters of the view's document that carry the highlight.
QStringList highlightedTexts(QuickViewHarness& window) {
    // A TextEdit hands out its document only through this wrapper object, and the formats read
    // below live in the QTextDocument inside it.
    auto* document = window.item(u"highlightedSearchText"_s)->property("textDocument").value<QQuickTextDocument*>();
    // Neighbouring marked characters are joined into one entry, so two matches that touch would
    // count as one. The texts used here keep their matches apart, which lets the tests compare the
    // number of entries with the number of matches.
    QStringList texts;
    QString current;
    QTextDocument* doc = document->textDocument();
    // The document counts a closing paragraph separator as a character, hence the minus one: "tea
    // for two" has 11 characters, the count is 12, and positions 0 to 10 are visited.
    for (int position = 0; position < doc->characterCount() - 1; ++position) {
        QTextCursor cursor(doc);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        // Looks for the property itself and not for a particular colour, so the result is the same
        // in the light and the dark appearance.
        if (cursor.charFormat().hasProperty(QTextFormat::BackgroundBrush)) {
            current += cursor.selectedText();
        } else if (!current.isEmpty()) {
            texts.append(current);
            current.clear();
        }
    }
    // A match that ends with the text has no unmarked character after it to close the run, as with
    // the last "tea" of "and two for tea".
    if (!current.isEmpty())
        texts.append(current);
    return texts;
}

TEST(HighlightedSearchView, highlightsMatchesOnTheirCharactersAndNothingForOneCharacter) {
    QuickViewHarness window;
    // The emoji stand before the matches on purpose. They and the space show as three characters
    // but take 11 UTF-16 units, 2 for the first, 8 for the joined family and 1 for the space, so
    // marks placed by counting visible characters would slip off the word.
    window.loadUi(u"notecard/HighlightedSearchView.qml"_s,
                  {{u"text"_s, u"🎉👨‍👩‍👧 東京タワーと<b>東京</b>駅"_s}, {u"searchText"_s, u"東京"_s}}, QSize(400, 100));
    EXPECT_EQ(highlightedTexts(window), QStringList({u"東京"_s, u"東京"_s}));
    // Markup stays text.
    auto* edit = window.item(u"highlightedSearchText"_s);
    EXPECT_TRUE(edit->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText().contains(u"<b>"_s));

    // This character occurs twice in the text, yet a search of one character marks nothing.
    window.setRootProperty("searchText", u"東"_s);
    EXPECT_TRUE(highlightedTexts(window).isEmpty());
    window.setRootProperty("searchText", u"tower"_s);
    EXPECT_TRUE(highlightedTexts(window).isEmpty());
}

// Each typed letter moves the marks: the old ones go, the new ones come, and
// a new text is marked afresh. Lines keep the gap of the card's transcript
// throughout.
TEST(HighlightedSearchView, marksFollowTheSearchAndTheTextAndTheLinesKeepTheirGap) {
    QuickViewHarness window;
    window.loadUi(u"notecard/HighlightedSearchView.qml"_s,
                  {{u"text"_s, u"tea for two\nand two for tea"_s}, {u"searchText"_s, u"tea"_s}, {u"lineGap"_s, 7}},
                  QSize(400, 100));
    QTextDocument* doc =
        window.item(u"highlightedSearchText"_s)->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // Each line of the text is a block of its own with its own format, so every one is visited. A
    // text set anew gets new blocks, and the gap has to be applied to those again.
    const auto gapped = [doc] {
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().lineHeightType() != QTextBlockFormat::LineDistanceHeight ||
                block.blockFormat().lineHeight() != 7)
                return false;
        }
        return true;
    };
    EXPECT_EQ(highlightedTexts(window), QStringList({u"tea"_s, u"tea"_s}));
    EXPECT_TRUE(gapped());
    struct Step {
        const char* property;
        QString value;
        QStringList marked;
    };
    // The steps share one view and run in order, so each also proves that the marks of the step
    // before are gone. "two f" is found once, because the first "two" is followed by the line
    // break. The last step changes the text and leaves "for" as the search.
    const Step steps[] = {
        {"searchText", u"tw"_s, {u"tw"_s, u"tw"_s}},
        {"searchText", u"two f"_s, {u"two f"_s}},
        {"searchText", u"t"_s, {}},
        {"searchText", u"for"_s, {u"for"_s, u"for"_s}},
        {"text", u"for ever"_s, {u"for"_s}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value.toStdString());
        window.setRootProperty(step.property, step.value);
        EXPECT_EQ(highlightedTexts(window), step.marked);
        EXPECT_TRUE(gapped());
    }
}

// A view cut after ten lines holds and marks only the text that fills those
// and some more, never the whole of a long note, and no more than eleven
// lines of its width hold of characters a quarter of the font's pixel size
// wide; made too wide for what it holds, it takes more until it fills more
// lines than it shows; without the limit it holds all of the text.
TEST(HighlightedSearchView, aViewCutAfterItsLinesHoldsAndMarksOnlyTheTextTheyNeed) {
    const QString text = sentencesOfAtLeast(60'000);
    QuickViewHarness window;
    window.loadUi(u"notecard/HighlightedSearchView.qml"_s,
                  {{u"text"_s, text}, {u"searchText"_s, u"ri"_s}, {u"lineLimit"_s, 10}}, QSize(400, 100));
    QQuickItem* edit = window.item(u"highlightedSearchText"_s);
    QTextDocument* doc = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // Checks whatever the view holds at the moment and returns its length. The held text must be a
    // beginning of the full text, fill more than the ten lines shown, and have every match marked
    // up to the limit on ranges.
    const auto expectHeldPrefix = [&] {
        const QString held = doc->toPlainText();
        EXPECT_TRUE(text.startsWith(held));
        EXPECT_GT(edit->property("lineCount").toInt(), 10);
        const QStringList marked = highlightedTexts(window);
        EXPECT_EQ(marked.size(), std::min(held.count(u"ri"_s), SearchTextQuery::kMaximumRanges));
        // Every entry has to be exactly "ri"; a mark that is shifted or too long would leave the
        // total right but fail here.
        EXPECT_EQ(marked.count(u"ri"_s), marked.size());
        return held.size();
    };
    const qsizetype narrow = expectHeldPrefix();
    // A font given in points reports a pixel size of -1, so the size really used is asked from
    // QFontInfo. The check below it keeps the division from running on zero.
    const int pixelSize = QFontInfo(edit->property("font").value<QFont>()).pixelSize();
    ASSERT_GT(pixelSize, 0);
    // At 16 pixels, for example, this is 400 * 4 / 16 or 100 characters a line, and 1100 for
    // eleven lines.
    EXPECT_LE(narrow, 11 * qsizetype(std::ceil(400.0 * 4 / pixelSize)));

    // Thirty times the first width, so the text held so far no longer fills ten lines and the view
    // has to take more. The wait lets it do so before the lengths are compared.
    window.setRootProperty("width", 12'000);
    ASSERT_TRUE(spinUntil([&] { return edit->property("lineCount").toInt() > 10; }));
    const qsizetype wide = expectHeldPrefix();
    EXPECT_GT(wide, narrow);
    EXPECT_LT(wide, text.size());

    // Zero means no limit, not zero lines.
    window.setRootProperty("lineLimit", 0);
    EXPECT_EQ(doc->toPlainText(), text);
    // The full text has 2500 sentences with three matches each, 7500 in all, and the marks still
    // stop at the limit on ranges.
    EXPECT_EQ(highlightedTexts(window).size(), SearchTextQuery::kMaximumRanges);
}

// A change of the search lays the new text out at the view's width only:
// asked for an implicit width, a TextEdit lays its document out again
// without wrapping and once more at its width after every change, which over
// a long note's held text doubled each keystroke's work.
TEST(HighlightedSearchView, aChangeOfTheSearchLaysTheTextOutOnlyAtItsWidth) {
    const QString text = sentencesOfAtLeast(3'000);
    QuickViewHarness window;
    window.loadUi(u"notecard/HighlightedSearchView.qml"_s,
                  {{u"text"_s, text}, {u"searchText"_s, u"ri"_s}, {u"lineLimit"_s, 10}}, QSize(400, 100));
    QTextDocument* doc =
        window.item(u"highlightedSearchText"_s)->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // The width of each layout pass.
    QList<qreal> widths;
    // The layout announces a repaint after it has laid text out, and the document's width at that
    // moment shows whether the text was wrapped to the view. A pass without wrapping would record
    // something other than 400.
    QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, doc,
                     [&] { widths.append(doc->textWidth()); });
    for (const QString& query : {u"rie"_s, u"ri"_s, u"brief"_s}) {
        SCOPED_TRACE(query.toStdString());
        // Drops the passes recorded during loading or for the query before, so the count belongs
        // to this change alone.
        widths.clear();
        window.setRootProperty("searchText", query);
        // The old text's removal, then the new text with its marks.
        EXPECT_LE(widths.size(), 2);
        // Every recorded width must be 400; comparing the two counts catches a single pass at
        // another width among correct ones.
        EXPECT_EQ(widths.count(400), widths.size());
        // Guards against a result that is cheap because nothing was done: all three queries occur
        // in each sentence, so marks must be there.
        EXPECT_FALSE(highlightedTexts(window).isEmpty());
    }
}

TEST(HighlightedSearchView, theHighlightFollowsTheAppearance) {
    QuickViewHarness window;
    window.loadUi(u"notecard/HighlightedSearchView.qml"_s, {{u"text"_s, u"tea for two"_s}, {u"searchText"_s, u"tea"_s}});
    auto* doc = window.item(u"highlightedSearchText"_s)->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // A cursor reports the format of the character before it, so it is placed one past the
    // position asked for.
    const auto backgroundAt = [doc](int position) {
        QTextCursor cursor(doc);
        cursor.setPosition(position + 1);
        return cursor.charFormat().background().color();
    };
    EXPECT_EQ(backgroundAt(0), searchHighlightColor(false));
    // Neither the text nor the search changes here, so marks already in the document have to be
    // recoloured by the change of appearance alone.
    window.setDark(true);
    EXPECT_EQ(backgroundAt(0), searchHighlightColor(true));
}

TEST(ViewFullTranscriptLabel, isTheLabelOnACapsuleThatAloneTakesPresses) {
    QuickViewHarness window;
    window.loadUi(u"notecard/ViewFullTranscriptLabel.qml"_s);
    QQuickItem* root = window.root();
    EXPECT_EQ(window.item(u"viewFullTranscriptText"_s)->property("text").toString(), u"View Full Transcript"_s);
    // Qt Quick asks contains() whether an item takes a press, so the shape is tested without
    // clicking. The corner lies outside the rounded end, while half the height in from the left is
    // the middle of that end and lies inside.
    EXPECT_FALSE(root->contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(root->contains(QPointF(root->width() / 2, root->height() / 2)));
    EXPECT_TRUE(root->contains(QPointF(root->height() / 2, root->height() / 2)));
}

TEST(AITitleShimmer, pulsesItsTargetOnceItIsOnScreen) {
    QuickViewHarness window;
    window.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ShimmerHost.qml")));
    QQuickItem* title = window.item(u"shimmeringTitle"_s);
    QObject* shimmer = window.root()->findChild<QObject*>(u"shimmer"_s);
    ASSERT_TRUE(title && shimmer);
    EXPECT_TRUE(shimmer->property("on").toBool());
    EXPECT_TRUE(shimmer->property("running").toBool());
    EXPECT_GE(title->opacity(), 0.4);
    // The order of the two waits matters: the opacity must first come near full and then fall
    // again, which a single fade in either direction would not satisfy.
    ASSERT_TRUE(spinUntil([&] { return title->opacity() > 0.9; }));
    ASSERT_TRUE(spinUntil([&] { return title->opacity() < 0.5; }));
}

TEST(TranslationBlock, showsEachParagraphUnderADivider) {
    QuickViewHarness window;
    window.loadUi(u"notecard/TranslationBlock.qml"_s,
                  {{u"paragraphs"_s, QStringList{u"First paragraph."_s, u"Second paragraph."_s}}}, QSize(300, 200));
    const QList<QQuickItem*> paragraphs = window.items(u"translationParagraph"_s);
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[1]->property("text").toString(), u"Second paragraph."_s);
    // The gap is measured from the bottom of the first paragraph to the top of the second, so it
    // holds however many lines the first one wraps to.
    EXPECT_DOUBLE_EQ(paragraphs[1]->y() - (paragraphs[0]->y() + paragraphs[0]->height()), 14);
    QQuickItem* divider = window.item(u"translationDivider"_s);
    ASSERT_TRUE(divider);
    // The divider leaves 24 pixels of the view's width free in total, so at 300 it is 276 wide.
    EXPECT_DOUBLE_EQ(divider->width(), 300 - 24);
}

} // namespace
