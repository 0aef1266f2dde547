// The screen reader's Press and Toggle actions on Qt Quick buttons.
#include "QuickViewHarness.h"

#include "ui/qml/design/QuickButtonAccessiblePress.h"
#include "ui/qml/design/QuickItemAccessible.h"

#include "support/PrintTo.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The buttons as the program makes them, with the press installed first.
class AccessiblePressGallery {
public:
    AccessiblePressGallery() {
        installQuickButtonAccessiblePress();
        harness.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_SOURCE_DIR "/tests/ui/view/gallery/AccessiblePressGallery.qml")));
        QObject* menu = harness.root()->findChild<QObject*>(QStringLiteral("menu"));
        EXPECT_TRUE(menu);
        if (menu)
            menu->setProperty("visible", true);
        harness.settle();
    }
    AccessiblePressGallery(const AccessiblePressGallery&) = delete;
    AccessiblePressGallery& operator=(const AccessiblePressGallery&) = delete;

    // Marked accessible as Qt Quick's controls mark themselves when a
    // screen reader comes (the offscreen platform has none to come).
    QQuickItem* item(const QString& name) const {
        const QList<QQuickItem*> found = harness.items(name);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        if (found.isEmpty())
            return nullptr;
        markQuickItemAccessible(found.front());
        return found.front();
    }
    // Does the named action of the item's accessible, as the AT-SPI bridge
    // does for a screen reader's request; false when it offers no such action.
    bool act(const QString& name, const QString& action) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item(name));
        QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
        if (!actions || !actions->actionNames().contains(action))
            return false;
        actions->doAction(action);
        harness.settle();
        return true;
    }
    int clicks() const { return harness.root()->property("clicks").toInt(); }
    QString lastClicked() const { return harness.root()->property("lastClicked").toString(); }
    bool checked(const QString& name) const { return item(name)->property("checked").toBool(); }

    QuickViewHarness harness;
};

} // namespace

TEST(QuickButtonAccessiblePress, pressClicksEveryKindOfButtonOnce) {
    AccessiblePressGallery gallery;
    QObject* openMenu = gallery.harness.root()->findChild<QObject*>(u"menu"_s);
    ASSERT_TRUE(openMenu);
    for (const QString& name : {u"primary"_s, u"text"_s, u"press"_s, u"basic"_s, u"delegate"_s, u"menuItem"_s}) {
        SCOPED_TRACE(name.toStdString());
        // A press outside the menu has closed it.
        if (name == u"menuItem"_s) {
            openMenu->setProperty("visible", true);
            gallery.harness.settle();
        }
        const int before = gallery.clicks();
        ASSERT_TRUE(gallery.act(name, QAccessibleActionInterface::pressAction()));
        EXPECT_EQ(gallery.clicks(), before + 1);
        EXPECT_EQ(gallery.lastClicked(), name);
    }
    // The menu closes on its item's press, as on its click.
    const QObject* menu = gallery.harness.root()->findChild<QObject*>(u"menu"_s);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->property("visible").toBool());
}

// A press on another control closes an open popup as a pointer press there
// does; one inside the popup, or on the field its list closes around, does not.
TEST(QuickButtonAccessiblePress, pressElsewhereClosesAnOpenPopupAsAClickThereDoes) {
    AccessiblePressGallery gallery;
    QObject* list = gallery.harness.root()->findChild<QObject*>(u"fieldList"_s);
    QObject* menu = gallery.harness.root()->findChild<QObject*>(u"menu"_s);
    ASSERT_TRUE(list && menu);
    list->setProperty("visible", true);
    gallery.harness.settle();
    ASSERT_TRUE(list->property("opened").toBool());

    for (const QString& name : {u"listRow"_s, u"field"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(gallery.act(name, QAccessibleActionInterface::pressAction()));
        EXPECT_EQ(gallery.lastClicked(), name);
        EXPECT_TRUE(list->property("visible").toBool());
    }
    EXPECT_FALSE(menu->property("visible").toBool()) << "the menu closes on presses outside it";

    ASSERT_TRUE(gallery.act(u"primary"_s, QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(gallery.lastClicked(), u"primary"_s);
    EXPECT_FALSE(list->property("visible").toBool());
}

TEST(QuickButtonAccessiblePress, pressAndToggleToggleACheckableButtonAsSpaceDoes) {
    AccessiblePressGallery gallery;
    ASSERT_TRUE(gallery.act(u"switch"_s, QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(gallery.checked(u"switch"_s));
    EXPECT_EQ(gallery.lastClicked(), u"switch"_s);
    ASSERT_TRUE(gallery.act(u"switch"_s, QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(gallery.checked(u"switch"_s));
    EXPECT_EQ(gallery.clicks(), 2);
    // An exclusive group keeps one checked: the other one takes it, the
    // checked one stays.
    ASSERT_TRUE(gallery.act(u"second"_s, QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(gallery.checked(u"second"_s));
    EXPECT_FALSE(gallery.checked(u"first"_s));
    ASSERT_TRUE(gallery.act(u"second"_s, QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(gallery.checked(u"second"_s));
}

TEST(QuickButtonAccessiblePress, disabledAndHiddenButtonsDoNothing) {
    AccessiblePressGallery gallery;
    gallery.act(u"secondaryDisabled"_s, QAccessibleActionInterface::pressAction());
    gallery.act(u"hidden"_s, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(gallery.clicks(), 0);
}

TEST(QuickButtonAccessiblePress, aNonCheckableButtonOffersNoToggle) {
    AccessiblePressGallery gallery;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(gallery.item(u"primary"_s));
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_FALSE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}
