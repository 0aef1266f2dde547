#pragma once

#include <QtGlobal>

// A half-open range of user-perceived characters (extended grapheme
// clusters) of a text: positions start up to, not including, end.
struct CharacterRange {
    qsizetype start = 0;
    qsizetype end = 0;

    qsizetype length() const { return end - start; }
    bool operator==(const CharacterRange&) const = default;
};
