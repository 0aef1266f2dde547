#pragma once

#include "text/VocabularyReplacementRule.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <initializer_list>
#include <utility>

// Rules with ids that are fixed by their position, so expected id lists can be
// written down: rule n has id 00000000-0000-0000-0000-00000000000n (in hex).
inline QUuid ruleId(int n) {
    return QUuid(0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uchar>(n >> 8), static_cast<uchar>(n & 0xFF));
}

inline QList<VocabularyReplacementRule> rulesOf(std::initializer_list<std::pair<QString, QString>> pairs) {
    QList<VocabularyReplacementRule> rules;
    int n = 1;
    for (const auto& [find, replacement] : pairs)
        rules.append(VocabularyReplacementRule{ruleId(n++), find, replacement});
    return rules;
}
