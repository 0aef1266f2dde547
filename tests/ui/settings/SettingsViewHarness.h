#pragma once

#include "support/HangBound.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTest>

// A settings view in an active window, driven by keys: where the keyboard
// is, whether its focus ring shows, and what the screen reader reads.
struct SettingsViewHarness : QuickViewHarness {
    static bool isWithin(const QQuickItem* item, const QQuickItem* ancestor) {
        for (; item; item = item->parentItem()) {
            if (item == ancestor)
                return true;
        }
        return false;
    }

    bool activate() {
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get(), kHangBoundMs);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view.get(), key, modifiers);
        settle();
    }
    // The named item that holds the keyboard, or what holds it.
    QString focusedAmong(const QStringList& names) const {
        for (QQuickItem* at = view->activeFocusItem(); at; at = at->parentItem()) {
            if (names.contains(at->objectName()))
                return at->objectName();
        }
        return view->activeFocusItem() ? QStringLiteral("<outside: ") + view->activeFocusItem()->objectName() + u'>'
                                       : QStringLiteral("<none>");
    }
    // A focus ring shows on the control that holds the keyboard or around it.
    bool focusRingShows() const {
        QQuickItem* focused = view->activeFocusItem();
        for (QQuickItem* ring : items(QStringLiteral("focusRing"))) {
            if (ring->isVisible() && ring->width() > 0 && isWithin(focused, ring->parentItem()))
                return true;
        }
        return false;
    }
    static QString accessibleName(QQuickItem* item) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
    }
};
