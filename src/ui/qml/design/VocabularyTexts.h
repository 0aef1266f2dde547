#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The localised texts the vocabulary building blocks say themselves (their
// placeholders and button labels), for QML.
class VocabularyTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString findPlaceholder READ findPlaceholder CONSTANT)
    Q_PROPERTY(QString replacePlaceholder READ replacePlaceholder CONSTANT)
    Q_PROPERTY(QString moveUpLabel READ moveUpLabel CONSTANT)
    Q_PROPERTY(QString moveDownLabel READ moveDownLabel CONSTANT)
    Q_PROPERTY(QString deleteRuleLabel READ deleteRuleLabel CONSTANT)
    Q_PROPERTY(QString okText READ okText CONSTANT)
public:
    explicit VocabularyTexts(QObject* parent = nullptr);

    QString findPlaceholder() const;
    QString replacePlaceholder() const;
    QString moveUpLabel() const;
    QString moveDownLabel() const;
    QString deleteRuleLabel() const;
    QString okText() const;
    // What the screen reader says for a capsule's remove button: "Delete, <word>".
    Q_INVOKABLE QString removeWordLabel(const QString& word) const;
};
