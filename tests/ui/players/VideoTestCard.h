#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

// A test card: four coloured quarters, so that a picture shown on an output
// can be told from the backdrop and from a picture cut, stretched or turned.
inline const QColor kCardTopLeft(200, 40, 40);
inline const QColor kCardTopRight(40, 160, 60);
inline const QColor kCardBottomLeft(40, 70, 200);
inline const QColor kCardBottomRight(220, 190, 40);

// The card as a decoder hands a frame to a sink, in memory; an empty frame
// when it cannot be written.
inline QVideoFrame testCard(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        const int w = size.width() / 2;
        const int h = size.height() / 2;
        painter.fillRect(0, 0, w, h, kCardTopLeft);
        painter.fillRect(w, 0, size.width() - w, h, kCardTopRight);
        painter.fillRect(0, h, w, size.height() - h, kCardBottomLeft);
        painter.fillRect(w, h, size.width() - w, size.height() - h, kCardBottomRight);
    }
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(size.width()) * 4);
    frame.unmap();
    return frame;
}
