/*
 * Checks a list of replacement rules, loads the committed list from the settings and applies rules
 * to transcript text. Loading runs the same check that a vocabulary document must pass, so a list
 * it returns has no issues. Applying prepares the whole list once through PreparedReplacementRules
 * and reuses it for each line; the hand-edit test runs the same preparation and compares its
 * output with a given text.
 */
#include "text/VocabularyReplacementRules.h"

#include "core/Error.h"
#include "platform/settings/SettingsStore.h"
#include "text/CanonicalText.h"
#include "text/PreparedReplacementRules.h"
#include "text/UnicodeNormalization.h"
#include "text/VocabularySettings.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QList<VocabularyRuleValidationIssue> validateReplacementRules(const QList<VocabularyReplacementRule>& rules) {
    struct FirstRule {
        qsizetype index;
        QString replacement;
    };
    // Keys in composed form: canonically equivalent find texts are the same find text.
    QHash<QString, FirstRule> byFind;
    QList<VocabularyRuleValidationIssue> issues;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const VocabularyReplacementRule& rule = rules[i];
        if (rule.find.trimmed().isEmpty()) {
            // A blank find text is reported once and left out of the comparison below, so two
            // blank rules are not also reported as duplicates.
            issues.append(VocabularyRuleValidationIssue::emptyFind(i));
            continue;
        }
        const QString find = normalizedNFC(rule.find);
        const QString replacement = normalizedNFC(rule.replacement);
        if (find == replacement)
            issues.append(VocabularyRuleValidationIssue::noOp(i));
        // Later rules are compared with the first rule of the same find text, whose entry is never
        // overwritten: a→b, a→c, a→b at 0, 1, 2 give conflictingFind(0, 1) and duplicateFind(0,
        // 2).
        const auto found = byFind.constFind(find);
        if (found == byFind.cend()) {
            byFind.insert(find, FirstRule{i, replacement});
        } else if (found->replacement == replacement) {
            issues.append(VocabularyRuleValidationIssue::duplicateFind(found->index, i));
        } else {
            issues.append(VocabularyRuleValidationIssue::conflictingFind(found->index, i));
        }
    }
    return issues;
}

QList<VocabularyReplacementRule> loadVocabularyReplacementRules(const SettingsStore& settings) {
    const std::optional<QByteArray> data =
        settings.dataValue(VocabularySettings::customVocabularyReplacementRules.name);
    if (!data)
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray array = document.array();
    if (array.size() > kMaxVocabularyReplacementRules)
        return {};
    QList<VocabularyReplacementRule> rules;
    try {
        rules = VocabularyReplacementRule::listFromJson(array);
    } catch (const Error&) {
        return {};
    }
    if (!validateReplacementRules(rules).isEmpty())
        return {};
    return rules;
}

QString applyVocabularyReplacements(const QList<VocabularyReplacementRule>& rules, const QString& timestampedText) {
    const PreparedReplacementRules prepared = PreparedReplacementRules::prepare(rules);
    QStringList lines = timestampedText.split(u'\n');
    for (QString& line : lines) {
        // Only a line that begins with '[' and has a ']' keeps a prefix: in "[00:05] foo" close is
        // 6 and the rules see " foo". Without a ']' the whole line goes through the rules.
        const qsizetype close = line.startsWith(u'[') ? line.indexOf(u']') : -1;
        if (close >= 0)
            line = line.first(close + 1) + prepared.apply(line.sliced(close + 1)).text;
        else
            line = prepared.apply(line).text;
    }
    return lines.join(u'\n');
}

bool rulesMayChangeText(const QString& baseText, const std::optional<QString>& otherText,
                        const QList<VocabularyReplacementRule>& rules) {
    // A missing or blank other text, or one equal to the base text, does not count as an edit, and
    // no rules are prepared for it.
    if (!otherText || otherText->trimmed().isEmpty() || canonicallyEqual(*otherText, baseText))
        return false;
    const QString produced = PreparedReplacementRules::prepare(rules).apply(baseText).text.trimmed();
    return !canonicallyEqual(produced, otherText->trimmed());
}
