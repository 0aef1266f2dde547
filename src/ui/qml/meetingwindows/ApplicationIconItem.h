#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The running application's own icon (the one given to the application as
// its window icon), scaled to fit the item and clipped to the floating
// windows' rounded icon shape. `available` is false when the application has
// no icon; the view then draws its stand-in. GUI thread.
class ApplicationIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ApplicationIcon)
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit ApplicationIconItem(QQuickItem* parent = nullptr);

    bool isAvailable() const;
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void cornerRadiusChanged();

private:
    qreal m_cornerRadius = 10;
};
