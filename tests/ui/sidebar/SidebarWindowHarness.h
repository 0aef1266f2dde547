#pragma once

#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QGuiApplication>
#include <QTest>

// Clicks and keys as the sidebar's window receives them.
struct SidebarWindowHarness : QuickViewHarness {
    // A click at `point` in the item's own coordinates.
    void clickAt(QQuickItem* item, QPointF point, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(item);
        QTest::mouseClick(view.get(), button, {}, item->mapToScene(point).toPoint());
        settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view.get(), key, modifiers);
        settle();
    }
    bool activate() {
        view->requestActivate();
        return spinUntil([this] { return QGuiApplication::focusWindow() == view.get(); });
    }
};
