// The card's menu built from its entries: what shows, what can be chosen
// by pointer and keyboard, and what each choice reports.
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Opens the host scene with the menu and gives the tests its state, its entries and its input. The
// menu is held as a plain QObject because a Qt Quick menu is a popup and not an item.
struct MenuWindow {
    MenuWindow() {
        window.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/MenuHost.qml")));
        menu = window.item<QObject>(u"menu"_s);
    }
    // A popup stays visible until its closing transition has ended, so waiting for !isOpen() waits
    // for the whole closing.
    bool isOpen() const { return menu->property("visible").toBool(); }
    bool open() {
        window.setRootProperty("open", true);
        // "opened" turns true after the opening transition, later than "visible". False means that
        // the wait ran out.
        return spinUntil([this] { return menu->property("opened").toBool(); });
    }
    QStringList triggered() const { return window.root()->property("triggered").toStringList(); }
    // The shown item of an entry, by the entry's name.
    QQuickItem* entry(const QString& name) const {
        // The class check passes over other items with the same text, such as a label inside an
        // entry. The visibility check leaves out entries that exist but do not show.
        for (QQuickItem* item : window.items(QString())) {
            if (item->isVisible() && item->property("text").toString() == name && item->inherits("QQuickMenuItem"))
                return item;
        }
        // Null tells a test that no such entry shows, which some tests expect.
        return nullptr;
    }
    void press(Qt::Key key) {
        QTest::keyClick(window.view.get(), key);
        // Lets the scene react before the next key, so that a sequence of keys acts on the state
        // the key before it left.
        window.settle();
    }
    void click(QQuickItem* item) {
        // A failed assertion leaves just this helper, and the test goes on without the click.
        ASSERT_NE(item, nullptr);
        // The click needs window coordinates, so the item's centre is mapped to the scene and
        // rounded to whole pixels.
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        window.settle();
    }

    QuickViewHarness window;
    QObject* menu = nullptr;
};

TEST(NoteCardMenu, showsEveryEntryWithDividersAndTheDestructiveOneInRed) {
    MenuWindow w;
    ASSERT_TRUE(w.menu);
    ASSERT_TRUE(w.open());
    // Four named entries and two dividers. The submenu counts as one entry, and what is inside it
    // does not count here.
    EXPECT_EQ(w.menu->property("count").toInt(), 6);
    int dividers = 0;
    for (QQuickItem* item : w.window.items(QString())) {
        if (item->isVisible() && item->inherits("QQuickMenuSeparator"))
            ++dividers;
    }
    EXPECT_EQ(dividers, 2);
    for (const QString& name : {u"Copy Text"_s, u"Identify Speakers"_s, u"Export As"_s, u"Delete"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NE(w.entry(name), nullptr);
    }
    QQuickItem* deletion = w.entry(u"Delete"_s);
    ASSERT_TRUE(deletion);
    // Compares with the design's own token, so a new shade of red needs no change here.
    EXPECT_EQ(deletion->property("labelColor").value<QColor>(), colorToken(ColorToken::errorRed).resolved(false));
    EXPECT_FALSE(w.entry(u"Identify Speakers"_s)->isEnabled());
}

TEST(NoteCardMenu, aClickedEntryReportsItsIdAndADisabledOneNothing) {
    MenuWindow w;
    ASSERT_TRUE(w.menu && w.open());
    QQuickItem* disabled = w.entry(u"Identify Speakers"_s);
    ASSERT_TRUE(disabled);
    w.click(disabled);
    // The click on a disabled entry must neither report an id nor close the menu.
    EXPECT_TRUE(w.isOpen());
    EXPECT_EQ(w.triggered(), QStringList());
    // It explains itself under the pointer.
    EXPECT_TRUE(spinUntil([&] {
        // The items are fetched anew on every try, because the explanation may show up some time
        // after the pointer arrives.
        const QList<QQuickItem*> shown = w.window.items(QString());
        return std::any_of(shown.cbegin(), shown.cend(), [](QQuickItem* item) {
            return item->isVisible() && item->property("text").toString() == u"Not while recording"_s;
        });
    }));

    w.click(w.entry(u"Copy Text"_s));
    // Choosing an entry closes the menu after its transition, so the test waits for that before it
    // reads the report.
    ASSERT_TRUE(spinUntil([&] { return !w.isOpen(); }));
    // A single id, so the earlier click on the disabled entry left nothing behind either.
    EXPECT_EQ(w.triggered(), QStringList{u"copy"_s});
}

TEST(NoteCardMenu, theKeyboardPassesOverDisabledEntriesAndChoosesWithReturn) {
    struct Case {
        const char* name;
        QList<Qt::Key> keys;
        QStringList triggered;
    };
    const Case cases[] = {
        {"the first entry", {Qt::Key_Down, Qt::Key_Return}, {u"copy"_s}},
        // Down skips the disabled entry and the divider to the submenu, Right
        // opens it, and its first entry reports its own id.
        {"into the submenu", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}, {u"export-text"_s}},
        // The submenu's disabled entry is passed over as well.
        {"past the submenu's disabled entry",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return},
         {u"export-text"_s}},
        {"the last entry", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, {u"delete"_s}},
        {"Escape", {Qt::Key_Escape}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case has its own window, so its report starts empty and no highlight is left from
        // the case before.
        MenuWindow w;
        ASSERT_TRUE(w.menu && w.open());
        for (const Qt::Key key : test.keys)
            w.press(key);
        // Both Return on an entry and Escape have to close the menu, the submenu included.
        ASSERT_TRUE(spinUntil([&] { return !w.isOpen(); }));
        EXPECT_EQ(w.triggered(), test.triggered);
    }
}

TEST(NoteCardMenu, takesNewEntriesWhenItOpensNext) {
    MenuWindow w;
    ASSERT_TRUE(w.menu && w.open());
    // Set while the menu is open. The old entries must stay until it has closed and opened again.
    w.menu->setProperty("entries", QVariantList{QVariantMap{{u"kind"_s, u"action"_s},
                                                            {u"id"_s, u"open"_s},
                                                            {u"name"_s, u"View Full Transcript"_s}}});
    // Gives a pending update the chance to run, so the check below would notice a menu that
    // changed while open.
    w.window.settle();
    // The open menu keeps what it shows.
    EXPECT_NE(w.entry(u"Copy Text"_s), nullptr);
    w.press(Qt::Key_Escape);
    // The menu has to be fully closed before it is opened again, or the second opening would not
    // be a new one.
    ASSERT_TRUE(spinUntil([&] { return !w.isOpen(); }));
    ASSERT_TRUE(w.open());
    // The count of 1 shows that the new entry replaced the six old ones and was not added to them.
    EXPECT_EQ(w.menu->property("count").toInt(), 1);
    EXPECT_EQ(w.entry(u"Copy Text"_s), nullptr);
    w.click(w.entry(u"View Full Transcript"_s));
    EXPECT_EQ(w.triggered(), QStringList{u"open"_s});
}

// A menu of choices like the Translate item's: the one checked entry shows
// its mark in the symbol's place and tells the screen reader, and choosing
// it, by pointer or keyboard, reports its id like any other.
TEST(NoteCardMenu, aCheckedEntryShowsItsMarkAndStillReportsItsId) {
    // The submenu's rows: a plain action, a divider and two checkable languages of which French is
    // checked. "Translate" is also the name of the entry that opens the submenu, but their ids
    // differ.
    const QVariantList choices{
        QVariantMap{{u"kind"_s, u"action"_s}, {u"id"_s, u"translate"_s}, {u"name"_s, u"Translate"_s}},
        QVariantMap{{u"kind"_s, u"divider"_s}, {u"id"_s, u"divider-translate"_s}},
        QVariantMap{{u"kind"_s, u"action"_s}, {u"id"_s, u"translate-to-fr"_s}, {u"name"_s, u"French"_s},
                    {u"checkable"_s, true}, {u"checked"_s, true}},
        QVariantMap{{u"kind"_s, u"action"_s}, {u"id"_s, u"translate-to-de"_s}, {u"name"_s, u"German"_s},
                    {u"checkable"_s, true}, {u"checked"_s, false}},
    };
    const QVariantList entries{QVariantMap{{u"kind"_s, u"submenu"_s},
                                           {u"id"_s, u"translate-menu"_s},
                                           {u"name"_s, u"Translate"_s},
                                           {u"symbol"_s, u"translate"_s},
                                           {u"children"_s, choices}}};
    struct Case {
        const char* name;
        // Keys after the submenu opened; none for a click on French.
        QList<Qt::Key> keys;
        QStringList triggered;
    };
    const Case cases[] = {
        {"a click on the checked entry", {}, {u"translate-to-fr"_s}},
        // The submenu opens on its first entry; Down passes over the divider.
        {"Return on the checked entry", {Qt::Key_Down, Qt::Key_Return}, {u"translate-to-fr"_s}},
        {"Space on the unchecked one", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, {u"translate-to-de"_s}},
        {"Return on the first entry", {Qt::Key_Return}, {u"translate"_s}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MenuWindow w;
        ASSERT_TRUE(w.menu);
        // The entries are set before the menu opens, since an open menu would keep its old ones.
        w.menu->setProperty("entries", entries);
        w.window.settle();
        ASSERT_TRUE(w.open());
        // Down highlights the only entry and Right opens its submenu.
        w.press(Qt::Key_Down);
        w.press(Qt::Key_Right);
        QQuickItem* french = nullptr;
        // The submenu may take a moment to show. The search keeps its last result in french, so
        // the entry need not be looked up again after the wait.
        ASSERT_TRUE(spinUntil([&] { return (french = w.entry(u"French"_s)) != nullptr; }));
        QQuickItem* german = w.entry(u"German"_s);
        ASSERT_TRUE(german);
        EXPECT_TRUE(french->property("checked").toBool());
        EXPECT_FALSE(german->property("checked").toBool());
        // One mark, on French.
        QList<QQuickItem*> marks;
        // Hidden marks are left out, so an unchecked entry may have one as long as it does not
        // show.
        for (QQuickItem* item : w.window.items(u"menuCheckMark"_s))
            if (item->isVisible())
                marks.append(item);
        ASSERT_EQ(marks.size(), 1);
        // The mark must lie inside the French entry, since a right count alone would also fit a
        // mark on German.
        EXPECT_TRUE(french->isAncestorOf(marks[0]));
        EXPECT_FALSE(marks[0]->property("text").toString().isEmpty()) << "the check mark's glyph";
        // The entry's property and the state given to assistive technology are read separately, as
        // one can be right while the other is not.
        const QAccessibleInterface* frenchAccessible = QAccessible::queryAccessibleInterface(french);
        const QAccessibleInterface* germanAccessible = QAccessible::queryAccessibleInterface(german);
        ASSERT_TRUE(frenchAccessible && germanAccessible);
        EXPECT_TRUE(frenchAccessible->state().checkable);
        EXPECT_TRUE(frenchAccessible->state().checked);
        EXPECT_TRUE(germanAccessible->state().checkable);
        EXPECT_FALSE(germanAccessible->state().checked);

        // A case without keys clicks, and for the others this is skipped and the loop below sends
        // the keys.
        if (test.keys.isEmpty())
            w.click(french);
        for (const Qt::Key key : test.keys)
            w.press(key);
        ASSERT_TRUE(spinUntil([&] { return !w.isOpen(); }));
        // The list holds one id, so opening the submenu on the way reported nothing of its own.
        EXPECT_EQ(w.triggered(), test.triggered);
        // Made anew from the same entries, the marks are what the rules gave.
        ASSERT_TRUE(w.open());
        // The submenu is closed again after the choice, so the same two keys are needed to reach
        // its entries.
        w.press(Qt::Key_Down);
        w.press(Qt::Key_Right);
        ASSERT_TRUE(spinUntil([&] { return w.entry(u"French"_s) != nullptr; }));
        // This holds even after German was chosen: the choice is just reported, and the checked
        // state still comes from the entries, where French has it.
        EXPECT_TRUE(w.entry(u"French"_s)->property("checked").toBool());
        EXPECT_FALSE(w.entry(u"German"_s)->property("checked").toBool());
    }
}

} // namespace
