#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The spoken name of an icon-only slot button: its tooltip, then what it acts
// on, leaving out an empty part, so the reader never says a lone comma.
QString modelCardSlotAccessibilityLabel(const QString& help, const QString& subject);

// The slot controls' texts for their views. Stateless. GUI thread.
class ModelCardSlotTexts final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString inUseMark READ inUseMark CONSTANT)

public:
    explicit ModelCardSlotTexts(QObject* parent = nullptr) : QObject(parent) {}

    // What the in-use checkmark is read as.
    QString inUseMark() const;
    Q_INVOKABLE QString accessibilityLabel(const QString& help, const QString& subject) const {
        return modelCardSlotAccessibilityLabel(help, subject);
    }
};
