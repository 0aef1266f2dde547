/*
 * Builds a view model over the fakes and loads the host QML with it, so tests can click items and
 * look them up in a live window.
 */
#pragma once

#include "VideoPlayerRig.h"

#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <memory>

// One video player in a window of its own, over the rig's fakes.
struct PlayerViewRig : VideoPlayerRig, QuickViewHarness {
    explicit PlayerViewRig(VideoPlayerDisplayMode mode = VideoPlayerDisplayMode::inline_, QSizeF size = {800, 450},
                           SettingsStore* store = nullptr, CursorStack* cursorStack = nullptr)
        : VideoPlayerRig(store, cursorStack) {
        // Made before the load, because the QML is handed a bare pointer to it.
        model = player(mode);
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR) + QStringLiteral("/VideoPlayerHost.qml")),
             {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())},
              {QStringLiteral("playerWidth"), size.width()},
              {QStringLiteral("playerHeight"), size.height()}});
    }
    // Members are destroyed before base classes, so the model would go while the window still
    // pointed at it; resetting the view first prevents that.
    ~PlayerViewRig() { view.reset(); }

    // Clicks the item's centre in scene coordinates, so whatever lies on top there takes the
    // click.
    void click(QQuickItem* item) {
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    // Popups and menus live in the window's overlay, outside the root.
    QQuickItem* overlayItem(const QString& name) const {
        return view->contentItem()->findChild<QQuickItem*>(name);
    }
    QString accessibleName(QQuickItem* item) const {
        // An item without an accessible interface gives an empty name.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
        return face ? face->text(QAccessible::Name) : QString();
    }

    std::unique_ptr<VideoPlayerViewModel> model;
};
