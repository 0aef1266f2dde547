#pragma once

#include "ui/design/WorkingCardSheen.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QAbstractAnimation;

// Draws the working-card sheen over a card, clipped to its rounded outline:
// the dim, the gloss and the sweeping band. Takes no mouse or touch input, so
// clicks reach the card below. The sweep is a child animation, gone with the
// item or when the item leaves its window. GUI thread.
class WorkingCardSheenItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Whether the band moves; false under reduce motion, which hides it.
    Q_PROPERTY(bool animates READ animates WRITE setAnimates NOTIFY animatesChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY
                   increasedContrastChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
public:
    explicit WorkingCardSheenItem(QQuickItem* parent = nullptr);
    ~WorkingCardSheenItem() override;

    bool animates() const { return m_animates; }
    void setAnimates(bool animates);
    bool increasedContrast() const { return m_increasedContrast; }
    void setIncreasedContrast(bool increased);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void animatesChanged();
    void increasedContrastChanged();
    void darkChanged();
    void cornerRadiusChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void pushUpdate();
    void rebuildSweep();
    void dropSweep();

    WorkingCardSheenModel m_model;
    bool m_animates = true;
    bool m_increasedContrast = false;
    bool m_dark = false;
    double m_cornerRadius = kSheenDefaultCornerRadius;
    double m_bandX = 0;
    QPointer<QAbstractAnimation> m_sweep;
};
