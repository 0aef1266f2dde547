#pragma once

#include "text/VocabularyReplacementRule.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <vector>

struct ReplacementTextIndex;

// A rule list made ready to be applied to many texts: each rule's find text
// as UTF-8 bytes and its byte grams, for the prefilter. Any thread; a
// prepared value belongs to whoever built it.
struct PreparedReplacementRules {
    struct Result {
        QString text;
        // Rules that replaced at least one occurrence, in the order applied, each once.
        QList<QUuid> appliedRuleIDs;
        qint64 replacementCount = 0;

        bool operator==(const Result&) const = default;
    };

    QList<VocabularyReplacementRule> rules;
    // Inactive rules (empty find, find equal to the replacement) are never applied.
    std::vector<bool> isActive;
    std::vector<qsizetype> byteCount;
    std::vector<qsizetype> bytesStart;
    QByteArray findBytes;
    // Rule i's grams are grams[gramStart[i]] up to grams[gramStart[i + 1]].
    std::vector<qsizetype> gramStart;
    std::vector<quint32> grams;

    static PreparedReplacementRules prepare(const QList<VocabularyReplacementRule>& rules);

    // Applies every active rule once, first to last, each to the output of
    // the ones before it.
    Result apply(const QString& text) const;

    // False only when rule `ruleIndex` cannot occur in the indexed text.
    bool mayMatch(qsizetype ruleIndex, const ReplacementTextIndex& index) const;

    // A rule that would make the text larger than this is skipped, so a chain
    // of growing rules cannot exhaust memory.
    static constexpr qsizetype kMaxResultBytes = qsizetype(64) * 1024 * 1024;

private:
    bool gramsPresent(qsizetype ruleIndex, const ReplacementTextIndex& index) const;
    QByteArrayView findOf(qsizetype ruleIndex) const {
        return QByteArrayView(findBytes).sliced(bytesStart[static_cast<size_t>(ruleIndex)],
                                                byteCount[static_cast<size_t>(ruleIndex)]);
    }
};
