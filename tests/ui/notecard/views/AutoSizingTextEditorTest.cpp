// The auto-sizing text editor: its height follows its text line by line,
// it never scrolls, its text follows every keystroke, and the keyboard
// leaves it as in a form.
#include "support/SpinUntil.h"
#include "TypeText.h"
#include "ui/view/QuickViewHarness.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct EditorWindow {
    EditorWindow() {
        window.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/EditorHost.qml")));
        editor = window.item(u"editor"_s);
        field = window.item(u"autoSizingTextEditorField"_s);
    }
    double height() const { return editor->height(); }
    void setText(const QString& text) { window.setRootProperty("buffer", text); }
    QString buffer() const { return window.root()->property("buffer").toString(); }
    void focusEditor() {
        field->forceActiveFocus();
        window.settle();
    }

    QuickViewHarness window;
    QQuickItem* editor = nullptr;
    QQuickItem* field = nullptr;
};

TEST(AutoSizingTextEditor, isOneLineHighEmptyAndALineTallerPerLineBreak) {
    EditorWindow w;
    ASSERT_TRUE(w.editor && w.field);
    const double empty = w.height();
    // One line of 16-point text and 8 above and below.
    EXPECT_GT(empty, 16 + 16);
    EXPECT_LT(empty, 16 * 2 + 16);

    w.setText(u"a"_s);
    EXPECT_DOUBLE_EQ(w.height(), empty);
    // A trailing line break is a line of its own.
    w.setText(u"a\n"_s);
    const double step = w.height() - empty;
    // The next line starts one line and the 7-point gap lower.
    EXPECT_DOUBLE_EQ(step, (empty - 16) + 7);
    w.setText(u"a\nb\n\n"_s);
    EXPECT_DOUBLE_EQ(w.height(), empty + 3 * step);
    w.setText(QString());
    EXPECT_DOUBLE_EQ(w.height(), empty);
}

TEST(AutoSizingTextEditor, growsLineByLineWhileTypingAndShrinksWhileDeleting) {
    EditorWindow w;
    ASSERT_TRUE(w.editor && w.field);
    w.focusEditor();
    ASSERT_TRUE(w.field->hasActiveFocus());
    const double empty = w.height();

    QList<double> heights{empty};
    QString typed;
    for (int word = 0; word < 40; ++word) {
        typeText(w.window.view.get(), u"word "_s);
        typed += u"word "_s;
        w.window.settle();
        // The caller's buffer follows every keystroke.
        ASSERT_EQ(w.buffer(), typed);
        heights.append(w.height());
        // All of the text shows, so there is nothing to scroll to: the card
        // is as tall as its document.
        const double document = w.field->property("contentHeight").toDouble();
        EXPECT_DOUBLE_EQ(w.field->height(), document);
        EXPECT_DOUBLE_EQ(w.height(), document - 7 + 16);
    }
    const double step = (empty - 16) + 7;
    EXPECT_GT(heights.back(), empty + 2 * step) << "40 words wrap over several lines";
    for (qsizetype i = 1; i < heights.size(); ++i) {
        const double grown = heights[i] - heights[i - 1];
        if (grown != 0) {
            EXPECT_DOUBLE_EQ(grown, step) << "after word " << i;
        }
    }

    // Return at the end adds the empty line at once.
    const double beforeReturn = w.height();
    QTest::keyClick(w.window.view.get(), Qt::Key_Return);
    w.window.settle();
    EXPECT_DOUBLE_EQ(w.height(), beforeReturn + step);
    EXPECT_TRUE(w.buffer().endsWith(u'\n'));

    for (qsizetype i = 0; i <= typed.size(); ++i)
        QTest::keyClick(w.window.view.get(), Qt::Key_Backspace);
    w.window.settle();
    EXPECT_EQ(w.buffer(), QString());
    EXPECT_DOUBLE_EQ(w.height(), empty);
}

TEST(AutoSizingTextEditor, takesTheTextOnlyAsPlainText) {
    EditorWindow w;
    ASSERT_TRUE(w.editor && w.field);
    w.setText(u"<b>bold</b>"_s);
    EXPECT_EQ(w.field->property("text").toString(), u"<b>bold</b>"_s);
    EXPECT_EQ(w.field->property("length").toInt(), 11);
}

TEST(AutoSizingTextEditor, tabMovesOnAndTheApplicationShortcutsStillWork) {
    EditorWindow w;
    ASSERT_TRUE(w.editor && w.field);
    w.setText(u"text"_s);
    w.focusEditor();
    ASSERT_TRUE(w.field->hasActiveFocus());

    QTest::keyClick(w.window.view.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(w.window.view.get(), Qt::Key_Comma, Qt::ControlModifier);
    w.window.settle();
    EXPECT_EQ(w.window.root()->property("quits").toInt(), 1);
    EXPECT_EQ(w.window.root()->property("settingsOpened").toInt(), 1);
    EXPECT_EQ(w.buffer(), u"text"_s);

    QTest::keyClick(w.window.view.get(), Qt::Key_Tab);
    w.window.settle();
    EXPECT_TRUE(w.window.item(u"after"_s)->hasActiveFocus());
    EXPECT_EQ(w.buffer(), u"text"_s) << "no tab typed into the text";

    w.focusEditor();
    QTest::keyClick(w.window.view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    w.window.settle();
    EXPECT_TRUE(w.window.item(u"before"_s)->hasActiveFocus());
    EXPECT_EQ(w.buffer(), u"text"_s);
}

TEST(AutoSizingTextEditor, takesTheFocusOnTheNextTurnOnlyWhenAskedTo) {
    EditorWindow w;
    ASSERT_TRUE(w.editor && w.field);
    // Without automatic focus the focus stays where the window put it.
    EXPECT_TRUE(w.window.item(u"before"_s)->hasActiveFocus());
    EXPECT_FALSE(w.editor->property("isFocused").toBool());

    // Made now; the focus comes a turn of the event loop later.
    w.window.root()->setProperty("makesFocusedEditor", true);
    QQuickItem* focused = w.window.item(u"focusedEditor"_s);
    ASSERT_TRUE(focused);
    EXPECT_FALSE(focused->property("isFocused").toBool());
    ASSERT_TRUE(spinUntil([&] { return focused->property("isFocused").toBool(); }));
    EXPECT_FALSE(w.window.item(u"before"_s)->hasActiveFocus());
}

} // namespace
