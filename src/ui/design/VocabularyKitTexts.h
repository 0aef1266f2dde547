#pragma once

#include "core/LocalizedText.h"

// The texts of the vocabulary page's building blocks: the word capsule, the
// rule row and the file alert. The page passes its own texts in; these are
// the ones the blocks say themselves.
namespace VocabularyKitTexts {

inline constexpr LocalizedText kFindPlaceholder{"VocabularyReplacementRuleRow", "vocabulary_find_placeholder",
                                                "Replacement rule find field", "Find"};
inline constexpr LocalizedText kReplacePlaceholder{"VocabularyReplacementRuleRow", "vocabulary_replace_placeholder",
                                                   "Replacement rule replacement field", "Replace with"};
inline constexpr LocalizedText kMoveUp{"VocabularyReplacementRuleRow", "vocabulary_move_up",
                                       "Move replacement rule up", "Move rule up"};
inline constexpr LocalizedText kMoveDown{"VocabularyReplacementRuleRow", "vocabulary_move_down",
                                         "Move replacement rule down", "Move rule down"};
inline constexpr LocalizedText kDeleteRule{"VocabularyReplacementRuleRow", "Delete", "Delete replacement rule"};
// The first part of a capsule's remove label, "Delete, <word>".
inline constexpr LocalizedText kDeleteWord{"VocabularyCapsule", "Delete"};
inline constexpr LocalizedText kFileAlertOK{"VocabularyContentView", "OK", "OK button"};

} // namespace VocabularyKitTexts
