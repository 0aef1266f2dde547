/*
 * Paints the application's window icon into a rounded shape, looking the icon up again at each
 * paint and leaving the item empty when there is nothing to draw.
 */
#include "ApplicationIconItem.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

ApplicationIconItem::ApplicationIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// The property is CONSTANT, so bindings do not follow a later change: the icon must be set before
// QML reads this.
bool ApplicationIconItem::isAvailable() const {
    return !QGuiApplication::windowIcon().isNull();
}

void ApplicationIconItem::setCornerRadius(qreal radius) {
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    Q_EMIT cornerRadiusChanged();
    update();
}

void ApplicationIconItem::paint(QPainter* painter) {
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull() || width() <= 0 || height() <= 0)
        return;
    // Asks for enough pixels to stay sharp on a scaled display; an item outside a window counts as
    // unscaled.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize logical = QSizeF(width(), height()).toSize();
    const QPixmap pixmap = icon.pixmap(logical, ratio);
    if (pixmap.isNull())
        return;
    // Scaled to fit, centred, keeping the icon's proportions.
    QSizeF drawn = pixmap.deviceIndependentSize();
    // A square icon in a 60 × 40 item is drawn 40 × 40 at x = 10. The clip below follows this
    // rectangle, not the item, so the rounding falls on the icon's own corners.
    drawn.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    QPainterPath shape;
    shape.addRoundedRect(target, m_cornerRadius, m_cornerRadius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(shape);
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}
