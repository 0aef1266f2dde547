#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

// What the screenshot programs share: where the images go, and the few
// pixels they probe rather than comparing whole images.

// The program's screenshot folder in the build tree, made when missing.
inline QString screenshotFolder() {
    const QString folder = QStringLiteral(MURMUR_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

// Writes the image as "<name>.png" into the screenshot folder.
inline void saveScreenshot(const QImage& image, const QString& name) {
    ASSERT_FALSE(image.isNull());
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// The sum of the channel differences of two colours.
inline int colorDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The pixel at an item's point, in the grabbed image (device pixels).
inline QColor pixelAt(const QImage& image, QQuickItem* item, QPointF point) {
    const QPointF scene = item->mapToScene(point) * image.devicePixelRatio();
    return image.pixelColor(scene.toPoint());
}
