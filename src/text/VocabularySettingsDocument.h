#pragma once

#include "text/VocabularyReplacementRule.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class SettingsStore;

// The user's vocabulary as one document: the terms the Virevid engine is
// prompted with and the replacement rules, as exported and imported. The
// operations below are called on the GUI thread and throw
// VocabularySettingsDocumentError; none of them writes anything before it
// knows that it will succeed.
struct VocabularySettingsDocument {
    static constexpr QStringView kFormat = u"murmurscribe-vocabulary";
    static constexpr qint64 kVersion = 1;
    static constexpr qsizetype kMaxTerms = 150;
    static constexpr QStringView kSuggestedFileName = u"Murmurscribe-Vocabulary.json";

    QString format;
    qint64 version = 0;
    QStringList terms;
    QList<VocabularyReplacementRule> replacements;

    bool operator==(const VocabularySettingsDocument&) const = default;

    // A document of the current format and version.
    static VocabularySettingsDocument make(QStringList terms, QList<VocabularyReplacementRule> replacements);

    // The same document, or throws for the first fault found.
    VocabularySettingsDocument validated() const;

    QJsonObject toJson() const;
    // All four keys are required; throws StoredJsonError otherwise.
    static VocabularySettingsDocument fromJson(const QJsonObject& object);
};

// The document as the exported file: pretty-printed, keys sorted, slashes
// not escaped. Only a valid document can be exported.
QByteArray exportData(const VocabularySettingsDocument& document);

// A chosen file: a vocabulary document, or plain text with one term per line.
VocabularySettingsDocument importDocument(const QByteArray& fileData);

// Replaces the stored terms and committed rules as a whole and removes the draft.
void commitDocument(const VocabularySettingsDocument& document, SettingsStore& settings);

// The stored terms in order, trimmed of spaces and tabs; duplicates are kept.
QStringList loadVocabularyTerms(const SettingsStore& settings);

// The draft when it reads as a list of at most the maximum number of rules,
// else the committed list; ids made unique either way.
QList<VocabularyReplacementRule> loadDraftReplacementRules(const SettingsStore& settings);

// Keeps the list as edited: a list without issues is committed together with
// the stored terms, any other list is stored as the draft. A list the stored
// terms keep from being committed is stored as the draft before the error is
// thrown; a list of too many rules or with a repeated id stores nothing.
void saveDraftReplacementRules(const QList<VocabularyReplacementRule>& rules, SettingsStore& settings);

// The list with every repeated id after its first use replaced by a fresh one.
QList<VocabularyReplacementRule> withUniqueRuleIDs(const QList<VocabularyReplacementRule>& rules);
