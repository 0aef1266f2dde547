// The target language picker alone: its heading, the rows of every target
// language in list order in a list at most 300 high, and what a pick by
// pointer or keyboard reports.
#include "support/SpinUntil.h"
#include "translation/TranslationLanguages.h"
#include "ui/notecard/NoteCardViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the target language picker in a window over the program's own language list and checks its
// layout, what it reports and how it scrolls. PickerWindow turns the list into maps of code and
// name, hands them to the QML and keeps them, so the tests compare the rows with the very data the
// picker was given. Rows are looked up by a name built from the language code, and picks are
// checked by that code. Keys go to the window's focus item, so a test that types gives the picker
// focus first.
struct PickerWindow {
    PickerWindow() {
        window.loadUi(u"notecard/TranslationTargetLanguagePicker.qml"_s,
                      {{u"languages"_s, languages}, {u"heading"_s, NoteCardViewModel::translationTargetHeading()}});
        picker = window.root();
    }
    // The rows top to bottom (a repeater's rows are found in the item tree).
    QList<QQuickItem*> rows() const {
        QList<QQuickItem*> found;
        for (const QVariant& language : languages)
            found.append(window.items(u"translationTargetRow-"_s + language.toMap().value(u"code"_s).toString()));
        // The rows were collected in list order, so without sorting by position the order check
        // would pass however the picker had laid them out.
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return found;
    }
    // An index outside the list gives an empty string, since value() falls back to an empty
    // variant.
    QString code(int index) const { return languages.value(index).toMap().value(u"code"_s).toString(); }
    // Settles after each key, so that a move of focus is complete before the next key is sent to
    // the newly focused row.
    void press(Qt::Key key) {
        QTest::keyClick(window.view.get(), key);
        window.settle();
    }

    const QVariantList languages = [] {
        QVariantList all;
        for (const TranslationTargetLanguage& language : translationTargetLanguages())
            all.append(QVariantMap{{u"code"_s, language.code}, {u"name"_s, language.name}});
        return all;
    }();
    QuickViewHarness window;
    // Points to the root item of the window above and is set once the QML is loaded; the tests
    // assert it before use.
    QQuickItem* picker = nullptr;
};

TEST(TranslationTargetLanguagePicker, showsEveryLanguageInListOrderUnderItsHeading) {
    PickerWindow w;
    ASSERT_TRUE(w.picker);
    EXPECT_DOUBLE_EQ(w.picker->width(), 220);
    // Pins the length of the list: adding or dropping a language fails here, and the scrolling
    // checks below count on there being this many rows.
    ASSERT_EQ(w.languages.size(), 20);

    QQuickItem* heading = w.window.item(u"translationTargetHeading"_s);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->property("text").toString(), u"Target Language"_s);
    EXPECT_EQ(heading->property("font").value<QFont>().weight(), QFont::DemiBold);
    const QAccessibleInterface* headingAccessible = QAccessible::queryAccessibleInterface(heading);
    ASSERT_TRUE(headingAccessible);
    EXPECT_EQ(headingAccessible->role(), QAccessible::Heading);

    const QList<QQuickItem*> rows = w.rows();
    // Stops the test on a missing or doubled row, before the loop pairs rows and languages by
    // index.
    ASSERT_EQ(rows.size(), w.languages.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->property("name").toString(), w.languages[i].toMap().value(u"name"_s).toString());
        EXPECT_FALSE(rows[i]->property("checked").toBool()) << "no row is marked";
        EXPECT_DOUBLE_EQ(rows[i]->width(), 220 - 12);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height()) << "no space between rows";
        }
    }
    // Twenty rows are more than 300 points: the list scrolls, its bar showing.
    QQuickItem* scroll = w.window.item(u"translationTargetScroll"_s);
    QQuickItem* bar = w.window.item(u"translationTargetScrollBar"_s);
    ASSERT_TRUE(scroll && bar);
    // The list's height stops at 300 while its content is higher, and that difference is what
    // there is to scroll.
    EXPECT_DOUBLE_EQ(scroll->height(), 300);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), 300);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 0);
    EXPECT_DOUBLE_EQ(scroll->y(), heading->y() + heading->height() + 6);
}

TEST(TranslationTargetLanguagePicker, aClickReturnOrSpacePicksTheRowsCodeAndEscapeDismisses) {
    struct Case {
        const char* name;
        QList<Qt::Key> keys;
        // The row clicked when there are no keys.
        int clickedRow;
        // The picked row, or -1 for a dismissal.
        int picked;
    };
    // The keyboard cases start on row 0. Three Downs therefore reach row 3 and two Tabs row 2,
    // while Down, Up, Up goes 1, 0 and stays at 0.
    const Case cases[] = {
        {"a click", {}, 2, 2},
        {"Return on the first row", {Qt::Key_Return}, 0, 0},
        {"Down and Return", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 0, 3},
        {"Up stops at the first row", {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Space}, 0, 0},
        {"Tab and Space", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}, 0, 2},
        {"Escape", {Qt::Key_Down, Qt::Key_Escape}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickerWindow w;
        ASSERT_TRUE(w.picker);
        // Both signals are watched in every case, so that a pick which also dismisses, or a
        // dismissal which also picks, fails.
        QSignalSpy picked(w.picker, SIGNAL(picked(QString)));
        QSignalSpy dismissed(w.picker, SIGNAL(dismissed()));
        const QList<QQuickItem*> rows = w.rows();
        ASSERT_EQ(rows.size(), w.languages.size());
        if (c.keys.isEmpty()) {
            QQuickItem* row = rows[c.clickedRow];
            QTest::mouseClick(w.window.view.get(), Qt::LeftButton, {},
                              row->mapToScene({row->width() / 2, row->height() / 2}).toPoint());
            w.window.settle();
        } else {
            // Focus is given to the picker as a whole, which has to pass it on to its first row.
            w.picker->forceActiveFocus();
            w.window.settle();
            ASSERT_TRUE(rows[0]->hasActiveFocus()) << "the keyboard starts on the first row";
            for (const Qt::Key key : c.keys)
                w.press(key);
        }
        // Escape comes after a Down, so row 1 has focus by then and must still not be reported.
        if (c.picked < 0) {
            EXPECT_EQ(picked.count(), 0);
            EXPECT_EQ(dismissed.count(), 1);
        } else {
            // Must hold before the first emission is read below; it also rules out a row that
            // reports twice for one press.
            ASSERT_EQ(picked.count(), 1);
            EXPECT_EQ(picked.at(0).at(0).toString(), w.code(c.picked));
            EXPECT_EQ(dismissed.count(), 0);
        }
    }
}

TEST(TranslationTargetLanguagePicker, theKeyboardScrollsTheRowItReachesIntoSight) {
    PickerWindow w;
    ASSERT_TRUE(w.picker);
    QSignalSpy picked(w.picker, SIGNAL(picked(QString)));
    QQuickItem* scroll = w.window.item(u"translationTargetScroll"_s);
    ASSERT_TRUE(scroll);
    w.picker->forceActiveFocus();
    w.window.settle();
    const QList<QQuickItem*> rows = w.rows();
    ASSERT_FALSE(rows.isEmpty());
    // Starts at 1 because the first row already has focus: twenty rows take nineteen Downs to
    // reach the last.
    for (qsizetype i = 1; i < rows.size(); ++i)
        w.press(Qt::Key_Down);
    QQuickItem* last = rows.back();
    ASSERT_TRUE(last->hasActiveFocus());
    const double contentY = scroll->property("contentY").toDouble();
    EXPECT_GT(contentY, 0);
    // contentY is the offset of the list's visible top. The last row is fully in sight when it
    // starts at or after that offset and ends no later than the offset plus the list's height.
    EXPECT_GE(last->y(), contentY);
    EXPECT_LE(last->y() + last->height(), contentY + scroll->height());
    // Down past the last row stays there.
    w.press(Qt::Key_Down);
    EXPECT_TRUE(last->hasActiveFocus());
    // The reported code shows that the row in focus after the extra Down is still the last, index
    // 19 of twenty.
    w.press(Qt::Key_Return);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), w.code(int(rows.size()) - 1));
    // And back up to the top.
    for (qsizetype i = 1; i < rows.size(); ++i)
        w.press(Qt::Key_Up);
    EXPECT_TRUE(rows.front()->hasActiveFocus());
    // Exactly 0, so the first row is not merely focused but the list is scrolled all the way back.
    EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), 0);
}

} // namespace
