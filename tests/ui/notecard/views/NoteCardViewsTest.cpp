// The note card's inline editor, more-actions button, recovery notice and
// title header, each in a small host.
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "TypeText.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Loads the note card's QML views into a real window and drives them with synthetic clicks and
// keys, then reads the outcome from item properties, root properties and signals. Items are found
// by name and asserted to exist before they are used, since the later lines dereference them.
// After input a test either settles the window or polls with spinUntil, because focus, menus and
// fades need the event loop to run. Clicks aim at the middle of an item, mapped from its own
// coordinates to those of the scene.
QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

TEST(NoteCardInlineEditor, tabGoesFromTheTitleToTheTextAndBothFollowTheKeys) {
    QuickViewHarness window;
    window.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/InlineEditorHost.qml")));
    QQuickItem* title = window.item(u"inlineEditTitleField"_s);
    QQuickItem* body = window.item(u"autoSizingTextEditorField"_s);
    ASSERT_TRUE(title && body);
    EXPECT_EQ(title->property("text").toString(), u"Title"_s);
    EXPECT_EQ(body->property("text").toString(), u"Body"_s);
    EXPECT_FALSE(body->hasActiveFocus()) << "the text editor takes no focus of its own";

    // Focus has to come from this click: key events go to the window and reach whichever item has
    // focus, so the typing below would land elsewhere without it.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(title));
    window.settle();
    ASSERT_TRUE(title->hasActiveFocus());
    // The click may leave the caret anywhere in the word. End moves it behind the last letter, so
    // that "Title" plus "s" gives "Titles" and not a letter in the middle.
    QTest::keyClick(window.view.get(), Qt::Key_End);
    typeText(window.view.get(), u"s"_s);
    // Return in the title does nothing of its own.
    QTest::keyClick(window.view.get(), Qt::Key_Return);
    window.settle();
    // Read after Return was pressed, so a line break added to the title would show here, and a
    // jump to the next field in the focus check that follows.
    EXPECT_EQ(window.root()->property("titleBuffer").toString(), u"Titles"_s);
    EXPECT_TRUE(title->hasActiveFocus());

    QTest::keyClick(window.view.get(), Qt::Key_Tab);
    window.settle();
    ASSERT_TRUE(body->hasActiveFocus());
    QTest::keyClick(window.view.get(), Qt::Key_End);
    typeText(window.view.get(), u"!"_s);
    window.settle();
    EXPECT_EQ(window.root()->property("bodyBuffer").toString(), u"Body!"_s);
    // The title is read again to show that the "!" typed after Tab went to the text alone.
    EXPECT_EQ(window.root()->property("titleBuffer").toString(), u"Titles"_s);

    // A buffer filled from outside shows at once.
    window.setRootProperty("bodyBuffer", u"Other"_s);
    // The checks above follow typing from a field into its buffer; this one covers the other
    // direction.
    EXPECT_EQ(body->property("text").toString(), u"Other"_s);
}

TEST(MoreActionsButton, opensItsMenuBelowItselfOnSpaceAndReturn) {
    // Each key gets a window of its own, so the second pass starts with the menu closed and
    // nothing yet in the root's list of triggered entries.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        QuickViewHarness window;
        window.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ButtonsHost.qml")));
        QQuickItem* more = window.item(u"moreActions"_s);
        QQuickItem* button = window.item(u"moreActionsPressButton"_s);
        QObject* menu = window.item<QObject>(u"moreActionsMenu"_s);
        ASSERT_TRUE(more && button && menu);
        EXPECT_DOUBLE_EQ(more->width(), 28);
        EXPECT_DOUBLE_EQ(more->height(), 28);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), u"More Actions"_s);
        EXPECT_EQ(button->activeFocusOnTab(), true);

        // One Tab in a freshly loaded window must reach the button, without a click first.
        QTest::keyClick(window.view.get(), Qt::Key_Tab);
        window.settle();
        ASSERT_TRUE(button->hasActiveFocus());
        QTest::keyClick(window.view.get(), key);
        ASSERT_TRUE(spinUntil([&] { return more->property("menuOpen").toBool(); }));
        // The menu's top lies at 28, the height checked above, so it starts where the button ends;
        // x at 0 lines up their left edges.
        EXPECT_DOUBLE_EQ(menu->property("y").toDouble(), 28) << "below the button";
        EXPECT_DOUBLE_EQ(menu->property("x").toDouble(), 0);

        // Down and Return choose an entry by keyboard alone. The list is compared whole, so a
        // second report or another entry fails as well.
        QTest::keyClick(window.view.get(), Qt::Key_Down);
        QTest::keyClick(window.view.get(), Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return !more->property("menuOpen").toBool(); }));
        EXPECT_EQ(window.root()->property("triggered").toStringList(), QStringList{u"edit"_s});
    }
}

TEST(ImportRecoveryNotice, buttonsReportTheirIdsUnlessDisabled) {
    QVariantList buttons{
        QVariantMap{{u"id"_s, u"retry"_s}, {u"name"_s, u"Retry"_s}, {u"symbol"_s, u"arrow.clockwise"_s},
                    {u"enabled"_s, true}},
        QVariantMap{{u"id"_s, u"replace-video"_s}, {u"name"_s, u"Choose Another Video…"_s},
                    {u"symbol"_s, u"folder"_s}, {u"enabled"_s, false}, {u"help"_s, u"Not now"_s}},
        QVariantMap{{u"id"_s, u"delete"_s}, {u"name"_s, u"Delete"_s}, {u"symbol"_s, u"trash"_s},
                    {u"destructive"_s, true}, {u"enabled"_s, true}},
    };
    QuickViewHarness window;
    window.loadUi(u"notecard/ImportRecoveryNotice.qml"_s,
                  {{u"icon"_s, u"film"_s},
                   {u"title"_s, u"Video import incomplete"_s},
                   {u"detail"_s, u"The original video is no longer available."_s},
                   {u"buttons"_s, buttons}},
                  QSize(360, 200));
    // The signal is declared in QML, so no C++ member pointer exists for it and the spy has to
    // name it by its string signature.
    QSignalSpy triggered(window.root(), SIGNAL(buttonTriggered(QString)));
    // What a click on one button must report; an empty list means that the click must report
    // nothing.
    struct Press {
        const char* button;
        QStringList expected;
    };
    const Press presses[] = {
        {"importNoticeButton_retry", {u"retry"_s}},
        {"importNoticeButton_replace-video", {}},
        {"importNoticeButton_delete", {u"delete"_s}},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.button);
        // One spy serves all the presses, so it is emptied here; otherwise the id from "retry"
        // would still be counted for the disabled button.
        triggered.clear();
        const QList<QQuickItem*> found = window.items(QString::fromLatin1(press.button));
        // Exactly one match is required, which guards front() and also catches a button that was
        // built twice.
        ASSERT_EQ(found.size(), 1);
        QQuickItem* button = found.front();
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(button));
        window.settle();
        // Every emission is collected, so one click that reports twice gives two ids and fails
        // against the single expected one.
        QStringList ids;
        for (const QList<QVariant>& call : triggered)
            ids.append(call.at(0).toString());
        EXPECT_EQ(ids, press.expected);
    }
    // The destructive button is drawn in the destructive colour.
    const QList<QQuickItem*> deleteButtons = window.items(u"importNoticeButton_delete"_s);
    ASSERT_EQ(deleteButtons.size(), 1);
    QQuickItem* deleteButton = deleteButtons.front();
    EXPECT_TRUE(deleteButton->property("isDestructive").toBool());
    const QColor red = colorToken(ColorToken::errorRed).resolved(false);
    const QList<QQuickItem*> labels = deleteButton->findChildren<QQuickItem*>();
    // The label is sought by its text anywhere below the button. Text and colour must match on the
    // same item, so a red symbol next to a label of another colour does not pass.
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](QQuickItem* label) {
        return label->property("text").toString() == u"Delete"_s && label->property("color").value<QColor>() == red;
    }));
    // A disabled button explains itself on hover.
    QTest::mouseMove(window.view.get(), centreOf(window.items(u"importNoticeButton_replace-video"_s).front()));
    // The help may appear only some time after the pointer arrives, so the items are gathered
    // afresh on each try. Being visible is part of the test, as a hidden item could already hold
    // the text.
    EXPECT_TRUE(spinUntil([&] {
        const QList<QQuickItem*> shown = window.items(QString());
        return std::any_of(shown.cbegin(), shown.cend(), [](QQuickItem* item) {
            return item->isVisible() && item->property("text").toString() == u"Not now"_s;
        });
    }));
}

TEST(NoteCardTitleHeader, showsTheTitleOrTheGeneratingLineOrNothing) {
    struct Case {
        int kind;
        bool title;
        bool generating;
    };
    // Kind 0 shows neither line, kind 1 the title and kind 2 the generating line; the two are
    // never expected together.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        QuickViewHarness window;
        window.loadUi(u"notecard/NoteCardTitleHeader.qml"_s,
                      {{u"kind"_s, test.kind},
                       {u"titleText"_s, u"Standup"_s},
                       {u"generatingText"_s, u"Writing a title…"_s}},
                      QSize(320, 80));
        QQuickItem* title = window.item(u"titleHeaderTitle"_s);
        QQuickItem* generating = window.item(u"titleHeaderGenerating"_s);
        ASSERT_TRUE(title && generating);
        // Once the fades have run their course.
        ASSERT_TRUE(spinUntil([&] {
            // In the middle of a fade an opacity lies between 0 and 1 and equals neither, so this
            // holds only when both lines have reached their end values.
            return title->opacity() == (test.title ? 1 : 0) && generating->opacity() == (test.generating ? 1 : 0);
        }));
        // An item at opacity 0 still counts as visible to Qt, so the faded line must also be
        // hidden for this to hold.
        EXPECT_EQ(title->isVisible(), test.title);
        EXPECT_EQ(generating->isVisible(), test.generating);
        // The header is as high as the line it shows, and for kind 0 it takes no height at all,
        // although both lines exist in the item tree.
        const double expected = test.title ? title->implicitHeight() : test.generating ? generating->implicitHeight() : 0;
        EXPECT_DOUBLE_EQ(window.root()->implicitHeight(), expected);
        if (test.title) {
            // 8 above the 20-point title and 10 below it.
            EXPECT_DOUBLE_EQ(title->implicitHeight(), window.item(u"noteHeading"_s)->implicitHeight() + 18);
        }
    }
}

} // namespace
