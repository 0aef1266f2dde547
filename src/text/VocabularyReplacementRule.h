#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// One replacement rule: every occurrence of `find` becomes `replacement`.
// Texts are kept as typed; an empty replacement deletes the occurrences.
struct VocabularyReplacementRule {
    QUuid id;
    QString find;
    QString replacement;

    bool operator==(const VocabularyReplacementRule&) const = default;

    QJsonObject toJson() const;
    // All three keys are required; throws StoredJsonError otherwise.
    static VocabularyReplacementRule fromJson(const QJsonObject& object);

    static QJsonArray listToJson(const QList<VocabularyReplacementRule>& rules);
    // The compact JSON text of listToJson, byte for byte what QJsonDocument
    // writes, without building the document: the page stores the whole list
    // on every keystroke.
    static QByteArray listToCompactJson(const QList<VocabularyReplacementRule>& rules);
    // Throws StoredJsonError when any element is not a rule.
    static QList<VocabularyReplacementRule> listFromJson(const QJsonArray& array);
};
