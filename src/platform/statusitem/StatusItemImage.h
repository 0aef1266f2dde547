#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// A template image for the status item: only its shape (alpha) counts, the
// item draws it in one colour that reads on the desktop's scheme. Two
// renderings, 18 and 36 px square, for ordinary and doubled pixel ratios.
struct StatusItemImage {
    static constexpr int kSmallSize = 18;
    static constexpr int kLargeSize = 36;

    // The symbol it shows ("murmurscribe.waveform", "checkmark").
    QString name;
    QImage small;
    QImage large;

    bool isNull() const { return small.isNull() || large.isNull(); }

    // `glyph` of the icon font `fontFamily` drawn centred on transparency at
    // both sizes; null when the glyph is empty or draws nothing.
    static StatusItemImage fromGlyph(const QString& name, const QString& glyph, const QString& fontFamily);
    // Both renderings in `colour`, keeping each pixel's coverage.
    static QImage tinted(const QImage& shape, const QColor& colour);
};
