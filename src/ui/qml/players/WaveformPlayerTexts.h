#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The spoken name of the page's audio player as a whole, which the page's
// keyboard stop for the player takes while the player is out of sight.
class WaveformPlayerTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString playerLabel READ playerLabel CONSTANT)
public:
    using QObject::QObject;

    static QString playerLabel();
};
