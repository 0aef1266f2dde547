#pragma once

#include "ui/mainwindow/ContentViewHarness.h"

#include <QQuickItem>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// The home screen's Tab chain as the keyboard walks it, for the window's
// content in a harness.
namespace focus_chain {

// A Tab stop by the name of the control: the button inside a wrapper (a
// card's icon button, the restart offer, the thumbnail) goes by the
// wrapper's name.
inline QString stopName(QQuickItem* item) {
    static const QStringList inner{QStringLiteral("actionIconPressButton"), QStringLiteral("moreActionsPressButton"),
                                   QStringLiteral("appleSpeechRestartPressButton"),
                                   QStringLiteral("videoThumbnailButton")};
    while (item && (item->objectName().isEmpty() || inner.contains(item->objectName())))
        item = item->parentItem();
    return item ? item->objectName() : QStringLiteral("<none>");
}

inline bool isWithin(const QQuickItem* item, const QQuickItem* ancestor) {
    for (; item; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

// The first item above `ring` whose clip cuts part of it off, or null. A
// ring stands a little outside its control, so a clipping parent drawn flush
// with the control hides that part.
inline QQuickItem* clipCutting(QQuickItem* ring) {
    const QRectF drawn = ring->mapRectToScene(ring->boundingRect());
    for (QQuickItem* up = ring->parentItem(); up; up = up->parentItem()) {
        if (!up->clip())
            continue;
        const QRectF shown = up->mapRectToScene(up->boundingRect());
        if (!shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
            return up;
    }
    return nullptr;
}

// The keyboard's place shows as exactly one focus ring, whole: on the focused
// control (or the frame around it), or, while the list holds the keyboard, on
// its current card. Why not, when it does not.
inline QString focusRingProblem(const ContentViewHarness& h) {
    QQuickItem* focused = h.view->activeFocusItem();
    QList<QQuickItem*> shown;
    for (QQuickItem* ring : h.items(QStringLiteral("focusRing")))
        if (ring->isVisible() && ring->opacity() > 0 && ring->width() > 0 && ring->height() > 0)
            shown.append(ring);
    if (shown.size() != 1)
        return QStringLiteral("%1 focus rings show").arg(shown.size());
    QQuickItem* owner = shown.front()->parentItem();
    if (QQuickItem* cut = clipCutting(shown.front()))
        return QStringLiteral("the ring is cut off by the clip of ") + stopName(cut);
    if (stopName(focused) == QStringLiteral("homeNotes")) {
        const auto* current = h.item(QStringLiteral("homeNotes"))->property("currentItem").value<QQuickItem*>();
        return owner == current ? QString() : QStringLiteral("the ring is not on the current card");
    }
    return isWithin(focused, owner) ? QString() : QStringLiteral("the ring is on ") + stopName(owner);
}

// A stop inside the list that is not in its current card, by its name, or
// an empty text.
inline QString strayStop(const ContentViewHarness& h) {
    QQuickItem* focused = h.view->activeFocusItem();
    QQuickItem* list = h.item(QStringLiteral("homeNotes"));
    if (!focused || focused == list || !isWithin(focused, list))
        return QString();
    const auto* current = list->property("currentItem").value<QQuickItem*>();
    return current && isWithin(focused, current) ? QString() : stopName(focused);
}

// A stop inside the list that shows none of itself in the list's view, by
// its name, or an empty text.
inline QString hiddenStop(const ContentViewHarness& h) {
    QQuickItem* focused = h.view->activeFocusItem();
    QQuickItem* list = h.item(QStringLiteral("homeNotes"));
    if (!focused || focused == list || !isWithin(focused, list))
        return QString();
    const QRectF shown = list->mapRectToScene(list->boundingRect());
    const QRectF stop = focused->mapRectToScene(focused->boundingRect());
    return shown.intersects(stop) ? QString() : stopName(focused);
}

// Tab (or Shift+Tab, as the keyboard sends it) from the first sidebar row
// until the keyboard is back on it, or 60 presses: the stops in order, each
// checked for its ring and for being outside the list or in its current
// card, in sight.
inline QStringList walk(ContentViewHarness& h, bool forward = true) {
    QQuickItem* first = h.item(QStringLiteral("sidebarPage0"));
    first->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    QStringList stops;
    for (int step = 0; step < 60; ++step) {
        QQuickItem* focused = h.view->activeFocusItem();
        if (step > 0 && focused == first)
            break;
        const QString name = stopName(focused);
        stops.append(name);
        const QString problem = focusRingProblem(h);
        EXPECT_TRUE(problem.isEmpty()) << name.toStdString() << ": " << problem.toStdString();
        const QString stray = strayStop(h);
        EXPECT_TRUE(stray.isEmpty()) << stray.toStdString() << " is a stop on a card that is not current";
        const QString hidden = hiddenStop(h);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.toStdString() << " is a stop out of the list's sight";
        if (forward)
            QTest::keyClick(h.view.get(), Qt::Key_Tab);
        else
            QTest::keyClick(h.view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        h.settle();
    }
    return stops;
}

// The backward walk read the other way round: the first stop stays first.
inline QStringList reversedWalk(QStringList backward) {
    if (!backward.isEmpty())
        std::reverse(backward.begin() + 1, backward.end());
    return backward;
}

} // namespace focus_chain
