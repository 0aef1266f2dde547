#pragma once

#include "platform/settings/SettingKey.h"

#include <QByteArray>
#include <QString>

// The settings of the user's vocabulary, each declared once with its type
// and default. The two rule lists are JSON arrays of rule objects, written
// compact.
namespace VocabularySettings {

// The terms, one per line, joined with "\n".
inline const SettingKey<QString> customVocabulary{QStringLiteral("customVocabulary"), QString()};
// The committed rule list, the only one applied to transcripts.
inline const SettingKey<QByteArray> customVocabularyReplacementRules{
    QStringLiteral("customVocabularyReplacementRules"), QByteArray()};
// The list as last edited, possibly with issues; removed whenever a list is committed.
inline const SettingKey<QByteArray> customVocabularyReplacementRulesDraft{
    QStringLiteral("customVocabularyReplacementRulesDraft"), QByteArray()};

} // namespace VocabularySettings
