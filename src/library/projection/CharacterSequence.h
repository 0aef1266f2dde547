#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// A text as its user-perceived characters, by index, each a view into the
// text: what the timeline patch reads both texts as. A transcript has some
// 100,000 characters, and a string per character costs many times the text
// and its boundaries. Holds the text (shared, not copied); any thread.
class CharacterSequence {
public:
    // The characters of `text` between its graphemeClusterBoundaries.
    CharacterSequence(const QString& text, QList<qsizetype> boundaries);
    // One string per character, in order; converts implicitly so that a
    // list of characters can be given wherever a sequence is read.
    CharacterSequence(const QStringList& characters);

    qsizetype size() const { return m_boundaries.size() - 1; }
    QStringView operator[](qsizetype i) const {
        return QStringView(m_text).sliced(m_boundaries[i], m_boundaries[i + 1] - m_boundaries[i]);
    }
    // The characters [from, to), clamped to those there are, as one stretch
    // of the text.
    QStringView slice(qsizetype from, qsizetype to) const;
    // The same stretch as one string per character.
    QStringList list(qsizetype from, qsizetype to) const;

private:
    QString m_text;
    // One start per character, then the text's length.
    QList<qsizetype> m_boundaries;
};
