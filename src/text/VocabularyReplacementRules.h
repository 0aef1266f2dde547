#pragma once

#include "text/VocabularyReplacementRule.h"
#include "text/VocabularyRuleValidationIssue.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class SettingsStore;

// A stored or imported list holds at most this many rules.
inline constexpr qsizetype kMaxVocabularyReplacementRules = 5000;

// Issues in the order found; none means the list may be committed and used.
QList<VocabularyRuleValidationIssue> validateReplacementRules(const QList<VocabularyReplacementRule>& rules);

// The committed list, or an empty one when it is missing, undecodable, has
// any issue or holds more than the maximum: one bad rule disables them all.
QList<VocabularyReplacementRule> loadVocabularyReplacementRules(const SettingsStore& settings);

// Applies the rules to timestamped transcript text line by line; a line's
// "[…]" timestamp prefix is never changed.
QString applyVocabularyReplacements(const QList<VocabularyReplacementRule>& rules, const QString& timestampedText);

// Whether `otherText` differs from what the rules make of `baseText`, that is
// whether it is more than the rules' output (a hand edit).
bool rulesMayChangeText(const QString& baseText, const std::optional<QString>& otherText,
                        const QList<VocabularyReplacementRule>& rules);
