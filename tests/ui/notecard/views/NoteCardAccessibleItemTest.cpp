// The card's screen-reader element: its name, description, actions (the
// card's list reversed, then the press) and its children only while it is
// a container.
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>

#include <gtest/gtest.h>


using namespace Qt::Literals::StringLiterals;

namespace {

// Loads the host scene and looks up the card and its accessible interface. Both pointers are
// borrowed, and both stay null if the card is not found, so the tests assert on them before use.
struct AccessibleWindow {
    AccessibleWindow() {
        window.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/AccessibleHost.qml")));
        card = window.item(u"card"_s);
        accessible = card ? QAccessible::queryAccessibleInterface(card) : nullptr;
    }
    // Passes a missing interface on as null, which lets a test check the whole chain with one
    // assertion.
    QAccessibleActionInterface* actions() const { return accessible ? accessible->actionInterface() : nullptr; }

    QuickViewHarness window;
    QQuickItem* card = nullptr;
    QAccessibleInterface* accessible = nullptr;
};

TEST(NoteCardAccessibleItem, isAListItemNamedByItsLabelAndDescribedByItsValue) {
    AccessibleWindow w;
    ASSERT_TRUE(w.accessible);
    EXPECT_EQ(w.accessible->role(), QAccessible::ListItem);
    EXPECT_EQ(w.accessible->text(QAccessible::Name), u"Standup, 9:30"_s);
    EXPECT_EQ(w.accessible->text(QAccessible::Description), u"We agreed on the plan."_s);

    // Its parent is the list around it, which counts it among its children.
    QAccessibleInterface* list = w.accessible->parent();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(QAccessible::Name), u"Notes"_s);
    // indexOfChild gives -1 for an interface that is not among the children.
    EXPECT_GE(list->indexOfChild(w.accessible), 0);
}

TEST(NoteCardAccessibleItem, offersTheActionsLastFirstAndRunsTheOneNamed) {
    AccessibleWindow w;
    ASSERT_TRUE(w.actions());
    const QString press = QAccessibleActionInterface::pressAction();
    EXPECT_EQ(w.actions()->actionNames(), (QStringList{u"Delete"_s, u"Copy Text"_s, u"View Full Transcript"_s, press}));
    EXPECT_EQ(w.actions()->localizedActionName(u"Copy Text"_s), u"Copy Text"_s);

    struct Case {
        QString name;
        QStringList triggered;
        int pressed;
    };
    // The cases share one window and its records add up, so their order matters: "Delete" expects
    // the earlier "copy" as well. The unknown name comes last and must leave both records as they
    // were.
    const Case cases[] = {
        {u"Copy Text"_s, {u"copy"_s}, 0},
        {u"Delete"_s, {u"copy"_s, u"delete"_s}, 0},
        {press, {u"copy"_s, u"delete"_s}, 1},
        {u"No such action"_s, {u"copy"_s, u"delete"_s}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        w.actions()->doAction(test.name);
        EXPECT_EQ(w.window.root()->property("triggered").toStringList(), test.triggered);
        EXPECT_EQ(w.window.root()->property("pressed").toInt(), test.pressed);
    }

    // The list is replaced on the living card. The interface fetched at the start must give the
    // new names, with the press still at the end.
    w.card->setProperty("actions", QVariantList{QVariantMap{{u"id"_s, u"delete"_s}, {u"name"_s, u"Delete"_s}}});
    EXPECT_EQ(w.actions()->actionNames(), (QStringList{u"Delete"_s, press}));
}

TEST(NoteCardAccessibleItem, reachesItsChildrenOnlyAsAContainer) {
    AccessibleWindow w;
    ASSERT_TRUE(w.accessible);
    EXPECT_EQ(w.accessible->childCount(), 0);
    // With no children to offer, asking for the first one gives null.
    EXPECT_EQ(w.accessible->child(0), nullptr);

    w.card->setProperty("container", true);
    // Stops the test on a wrong count, because the lines below use both children without a null
    // check.
    ASSERT_EQ(w.accessible->childCount(), 2);
    EXPECT_EQ(w.accessible->child(0)->text(QAccessible::Name), u"We agreed on the plan."_s);
    // A child without an accessible of its own is passed through.
    EXPECT_EQ(w.accessible->child(1)->text(QAccessible::Name), u"Play"_s);
    EXPECT_EQ(w.accessible->indexOfChild(w.accessible->child(1)), 1);

    // Switching back must hide the children again, so the count has to follow the property and not
    // the first answer.
    w.card->setProperty("container", false);
    EXPECT_EQ(w.accessible->childCount(), 0);
}

} // namespace
