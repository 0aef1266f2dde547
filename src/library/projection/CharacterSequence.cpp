/*
 * Keeps one joined text and the offsets where its characters start, so that character i lies
 * between offsets i and i + 1.
 */
#include "library/projection/CharacterSequence.h"

#include <algorithm>

// `boundaries` must be ascending and include both 0 and the text's length, as the size is one less
// than their count.
CharacterSequence::CharacterSequence(const QString& text, QList<qsizetype> boundaries)
    : m_text(text), m_boundaries(std::move(boundaries)) {}

CharacterSequence::CharacterSequence(const QStringList& characters) {
    m_boundaries.reserve(characters.size() + 1);
    for (const QString& character : characters) {
        // "ab" and "c" give the boundaries 0, 2 and, after the loop, 3.
        m_boundaries.append(m_text.size());
        m_text.append(character);
    }
    m_boundaries.append(m_text.size());
}

QStringView CharacterSequence::slice(qsizetype from, qsizetype to) const {
    const qsizetype first = std::clamp<qsizetype>(from, 0, size());
    // Clamped from `first`, so an inverted range gives an empty stretch.
    const qsizetype last = std::clamp<qsizetype>(to, first, size());
    return QStringView(m_text).sliced(m_boundaries[first], m_boundaries[last] - m_boundaries[first]);
}

QStringList CharacterSequence::list(qsizetype from, qsizetype to) const {
    const qsizetype first = std::clamp<qsizetype>(from, 0, size());
    const qsizetype last = std::clamp<qsizetype>(to, first, size());
    QStringList characters;
    characters.reserve(last - first);
    for (qsizetype i = first; i < last; ++i)
        characters.append((*this)[i].toString());
    return characters;
}
