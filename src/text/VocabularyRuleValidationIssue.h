#pragma once

#include <QtGlobal>

#include <optional>

// Why a rule list may not be committed. Indices are 0-based positions in the list.
struct VocabularyRuleValidationIssue {
    enum class Kind {
        emptyFind,       // the find text is only white space and line breaks
        noOp,            // the find text equals the replacement
        duplicateFind,   // an earlier rule has the same find text and replacement
        conflictingFind, // an earlier rule has the same find text, another replacement
    };

    Kind kind = Kind::emptyFind;
    // The rule the issue is shown on: the empty or no-op rule, or the later of
    // two rules with the same find text.
    qsizetype index = 0;
    // The earlier rule with the same find text (duplicateFind, conflictingFind).
    std::optional<qsizetype> firstIndex;

    bool operator==(const VocabularyRuleValidationIssue&) const = default;

    static VocabularyRuleValidationIssue emptyFind(qsizetype index) { return {Kind::emptyFind, index, std::nullopt}; }
    static VocabularyRuleValidationIssue noOp(qsizetype index) { return {Kind::noOp, index, std::nullopt}; }
    static VocabularyRuleValidationIssue duplicateFind(qsizetype firstIndex, qsizetype duplicateIndex) {
        return {Kind::duplicateFind, duplicateIndex, firstIndex};
    }
    static VocabularyRuleValidationIssue conflictingFind(qsizetype firstIndex, qsizetype conflictingIndex) {
        return {Kind::conflictingFind, conflictingIndex, firstIndex};
    }
};
