/*
 * Paints a horizontal gradient of black across the item from two parallel lists, opacities and
 * positions. A setter that changes its list asks for a repaint, which reads both lists anew.
 */
#include "ui/qml/notecard/TranscribingSheenBand.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

TranscribingSheenBand::TranscribingSheenBand(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void TranscribingSheenBand::setAlphas(const QList<qreal>& alphas) {
    if (alphas == m_alphas)
        return;
    m_alphas = alphas;
    Q_EMIT alphasChanged();
    update();
}

void TranscribingSheenBand::setLocations(const QList<qreal>& locations) {
    if (locations == m_locations)
        return;
    m_locations = locations;
    Q_EMIT locationsChanged();
    update();
}

void TranscribingSheenBand::paint(QPainter* painter) {
    QLinearGradient band(0, 0, width(), 0);
    // The lists are set one after the other and may differ in length meanwhile, so only complete
    // pairs count: 5 opacities with 3 locations give 3 stops.
    const qsizetype stops = std::min(m_alphas.size(), m_locations.size());
    // QGradient takes positions from 0 to 1 only, so a location of -0.2 is drawn at 0.
    for (qsizetype i = 0; i < stops; ++i)
        band.setColorAt(std::clamp(m_locations[i], 0.0, 1.0),
                        QColor::fromRgbF(0, 0, 0, static_cast<float>(m_alphas[i])));
    painter->fillRect(boundingRect(), band);
}
