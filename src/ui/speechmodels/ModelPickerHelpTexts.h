#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The picker help's paragraph: its three sentences, each localised on its
// own, joined by single blanks.
QString modelPickerHelpText();

// That paragraph for the help's view. Stateless. GUI thread.
class ModelPickerHelpTexts final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString helpText READ helpText CONSTANT)

public:
    explicit ModelPickerHelpTexts(QObject* parent = nullptr) : QObject(parent) {}

    QString helpText() const { return modelPickerHelpText(); }
};
