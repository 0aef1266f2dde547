#pragma once

#include <QHashFunctions>
#include <QUuid>

// Which rule field holds the keyboard focus: the find or the replacement
// field of the rule with `id`.
struct VocabularyRuleFieldFocus {
    enum class Field { find, replacement };
    Field field = Field::find;
    QUuid id;

    bool operator==(const VocabularyRuleFieldFocus&) const = default;
};

inline size_t qHash(const VocabularyRuleFieldFocus& focus, size_t seed = 0) noexcept {
    return qHashMulti(seed, static_cast<int>(focus.field), focus.id);
}
