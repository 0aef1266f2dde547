#pragma once

#include <QUuid>

// Which rule field holds the keyboard focus: the find or the replacement
// field of the rule with `id`.
struct VocabularyRuleFieldFocus {
    enum class Field { find, replacement };
    Field field = Field::find;
    QUuid id;

    bool operator==(const VocabularyRuleFieldFocus&) const = default;
};
