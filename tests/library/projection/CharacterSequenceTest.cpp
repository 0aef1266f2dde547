/*
 * Compares two ways of building a CharacterSequence, from a text with its cluster boundaries and
 * from a ready list of characters. Both are read through the same calls and held against the same
 * expected values, so a difference between the two forms shows up as a failure of one of them.
 * Positions count user-perceived characters, not UTF-16 code units.
 */
#include "library/projection/CharacterSequence.h"

#include "ProjectionTestText.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList entries(const CharacterSequence& sequence) {
    QStringList list;
    for (qsizetype i = 0; i < sequence.size(); ++i)
        list.append(sequence[i].toString());
    return list;
}

} // namespace

// A text read at its boundaries and the list of its characters give the same
// characters, and stretches are cut whole and clamped to the characters there
// are, never past either end.
TEST(CharacterSequence, readsATextAsItsListOfCharacters) {
    // Six characters in twelve code units: the accented e, a blank, two emoji held together by a
    // joiner, the full stop, \r\n as one character, and b.
    const QString text = u"e\u0301 \U0001F468\u200D\U0001F469.\r\nb"_s;
    const QStringList characters = characterList(text);
    const CharacterSequence fromText(text, graphemeClusterBoundaries(text));
    const CharacterSequence fromList(characters);
    ASSERT_EQ(characters.size(), 6);
    for (const CharacterSequence* sequence : {&fromText, &fromList}) {
        EXPECT_EQ(sequence->size(), characters.size());
        EXPECT_EQ(entries(*sequence), characters);
        struct Case {
            qsizetype from;
            qsizetype to;
            QString stretch;
        };
        const Case cases[] = {
            {0, 1, u"e\u0301"_s},
            {1, 3, u" \U0001F468\u200D\U0001F469"_s},
            {-4, 2, u"e\u0301 "_s},
            {4, 99, u"\r\nb"_s},
            {3, 3, QString()},
            {5, 2, QString()},
            {8, 9, QString()},
        };
        // Joined without a separator, the listed characters must spell the same stretch as the
        // slice: {4, 99} is clamped to 4..6 and gives "\r\nb", while the reversed {5, 2} and the
        // out-of-range {8, 9} give nothing.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
            EXPECT_EQ(sequence->slice(c.from, c.to).toString(), c.stretch);
            EXPECT_EQ(sequence->list(c.from, c.to).join(QString()), c.stretch);
        }
    }
    EXPECT_EQ(CharacterSequence(QStringList()).size(), 0);
    EXPECT_EQ(CharacterSequence(QString(), graphemeClusterBoundaries(QString())).slice(0, 1).toString(), QString());
}
