#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The floating player's spoken names and its time labels.
class WaveformPlayerTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString playLabel READ playLabel CONSTANT)
    Q_PROPERTY(QString pauseLabel READ pauseLabel CONSTANT)
    Q_PROPERTY(QString skipBackwardLabel READ skipBackwardLabel CONSTANT)
    Q_PROPERTY(QString skipForwardLabel READ skipForwardLabel CONSTANT)
    Q_PROPERTY(QString speedLabel READ speedLabel CONSTANT)
    Q_PROPERTY(QString playerLabel READ playerLabel CONSTANT)
public:
    using QObject::QObject;

    static QString playLabel();
    static QString pauseLabel();
    static QString skipBackwardLabel();
    static QString skipForwardLabel();
    static QString speedLabel();
    static QString playerLabel();
    // Minutes and two-digit seconds, as the paragraphs' times read.
    Q_INVOKABLE QString timeLabel(double seconds) const;
};
