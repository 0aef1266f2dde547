// Random edits of random texts, up to and just past the alignment's limits
// (10,000-character middles, 4,000 character edits): every result keeps the
// invariants of its maps or is no maps at all, and the searches stay within
// their bounds. Seeded, so a failure repeats.
#include "text/TextAlignment.h"

#include "core/Redaction.h"
#include "text/CanonicalText.h"
#include "text/EditDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace TextAlignment;

namespace {

// Whole characters only, none of which joins its neighbours into one
// (no lone combining marks, regional indicators, joiners or carriage
// returns), so the characters of a joined text are the ones drawn. The
// precomposed and decomposed e with acute are equal characters.
const QStringList& characterPool() {
    static const QStringList pool = [] {
        QStringList characters;
        for (char16_t c = u'a'; c <= u'z'; ++c)
            characters.append(QString(QChar(c)));
        for (const char16_t c : {u'A', u'T', u'0', u'7', u',', u'.', u'!', u'-', u'\n'})
            characters.append(QString(QChar(c)));
        for (int i = 0; i < 10; ++i)
            characters.append(u" "_s);
        characters.append({u"\u00e9"_s, u"e\u0301"_s, u"\u4e2d"_s, u"\u6587"_s,
                           u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"\U0001F44D\U0001F3FD"_s});
        return characters;
    }();
    return pool;
}

// Inserted to make edits that nothing in the texts can match.
const QString kForeign = u"\u00a7"_s;

class RandomTexts {
public:
    explicit RandomTexts(std::uint32_t seed) : m_random(seed) {}

    qsizetype below(qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(m_random); }

    QStringList text(qsizetype length) {
        QStringList characters;
        characters.reserve(length);
        for (qsizetype i = 0; i < length; ++i)
            characters.append(characterPool()[below(characterPool().size())]);
        return characters;
    }

    // Insertions, removals and replacements at random places.
    QStringList edited(QStringList characters, qsizetype edits) {
        for (qsizetype k = 0; k < edits; ++k) {
            const qsizetype kind = characters.isEmpty() ? 0 : below(3);
            const QString drawn = characterPool()[below(characterPool().size())];
            if (kind == 0)
                characters.insert(below(characters.size() + 1), drawn);
            else if (kind == 1)
                characters.removeAt(below(characters.size()));
            else
                characters[below(characters.size())] = drawn;
        }
        return characters;
    }

    // Exactly `inserted + removed` edits apart: the inserted characters occur
    // nowhere else, so all that both keep is what the removals left.
    QStringList exactlyEdited(QStringList characters, qsizetype inserted, qsizetype removed) {
        for (qsizetype k = 0; k < removed; ++k)
            characters.removeAt(below(characters.size()));
        for (qsizetype k = 0; k < inserted; ++k)
            characters.insert(below(characters.size() + 1), kForeign);
        return characters;
    }

private:
    std::mt19937 m_random;
};

// The invariants of the maps, counted rather than asserted one by one so
// that a broken case reports once.
qsizetype brokenInvariants(const OffsetMaps& maps, const QStringList& raw, const QStringList& display) {
    if (maps.rawToDisplay.size() != static_cast<std::size_t>(raw.size()) ||
        maps.displayToRaw.size() != static_cast<std::size_t>(display.size()))
        return 1;
    qsizetype broken = 0;
    qsizetype previous = -1;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto& target = maps.rawToDisplay[static_cast<std::size_t>(i)];
        if (!target)
            continue;
        const qsizetype j = *target;
        if (j < 0 || j >= display.size() || maps.displayToRaw[static_cast<std::size_t>(j)] != i || j <= previous ||
            !canonicallyEqual(raw[i], display[j]))
            ++broken;
        previous = j;
    }
    for (qsizetype j = 0; j < display.size(); ++j) {
        const auto& source = maps.displayToRaw[static_cast<std::size_t>(j)];
        if (source && (*source < 0 || *source >= raw.size() || maps.rawToDisplay[static_cast<std::size_t>(*source)] != j))
            ++broken;
    }
    return broken;
}

qsizetype mappedCount(const OffsetMaps& maps) {
    return std::count_if(maps.rawToDisplay.begin(), maps.rawToDisplay.end(), [](const auto& e) { return e.has_value(); });
}

qsizetype commonSubsequenceLength(const QStringList& a, const QStringList& b) {
    std::vector<std::vector<qsizetype>> table(static_cast<std::size_t>(a.size()) + 1,
                                              std::vector<qsizetype>(static_cast<std::size_t>(b.size()) + 1, 0));
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            table[i][j] = canonicallyEqual(a[i - 1], b[j - 1]) ? table[i - 1][j - 1] + 1
                                                               : std::max(table[i - 1][j], table[i][j - 1]);
    }
    return table[a.size()][b.size()];
}

enum class Aligner { text, characters };

// What the searches may do for texts of `total` characters together: the
// differences only run on stretches of up to 10,000 characters, a character
// search with a budget goes no further than 4,000 edits and a token search
// no further than 2,000, memory grows as edits^1.5, and the steps as the
// lengths times the edit bound (the constant covers the budget tests, the
// differences and their second pass, for tokens and for characters).
void expectBoundedWork(const DifferenceWork& work, qsizetype total, Aligner aligner) {
    EXPECT_LE(work.longestCharacterStretch, 10'000);
    EXPECT_LE(work.mostTokenEdits, 2'000);
    const double length = static_cast<double>(total) + 1;
    EXPECT_LE(static_cast<double>(work.largestSearchMemory), 2 * std::pow(length, 1.5) + 4 * length + 8);
    if (aligner == Aligner::characters) {
        EXPECT_LE(work.mostCharacterEdits, 4'000);
        EXPECT_LE(work.furthestBudgetSearch, 4'000);
        EXPECT_LE(static_cast<double>(work.searchSteps), 32 * length * 4'001);
    } else {
        EXPECT_LE(work.furthestBudgetSearch, 2'000);
        EXPECT_LE(static_cast<double>(work.searchSteps), 32 * length * (std::min(length, 20'001.0)));
    }
}

struct Outcome {
    std::optional<OffsetMaps> text;
    std::optional<OffsetMaps> characters;
};

// Runs both alignments on one pair and checks what every result must hold.
Outcome alignBoth(const QStringList& raw, const QStringList& display, bool allowFallback,
                  const BoundaryTest& boundary = {}) {
    const QString rawText = raw.join(QString());
    const QString displayText = display.join(QString());
    EXPECT_EQ(userPerceivedCharacterCount(rawText), raw.size());
    EXPECT_EQ(userPerceivedCharacterCount(displayText), display.size());
    const qsizetype total = raw.size() + display.size();
    Outcome outcome;

    resetDifferenceWork();
    outcome.text = alignText(rawText, displayText, allowFallback);
    expectBoundedWork(differenceWork(), total, Aligner::text);
    if (outcome.text) {
        EXPECT_EQ(brokenInvariants(*outcome.text, raw, display), 0);
    }

    resetDifferenceWork();
    outcome.characters = alignCharacters(raw, display, boundary);
    expectBoundedWork(differenceWork(), total, Aligner::characters);
    if (outcome.characters) {
        EXPECT_EQ(brokenInvariants(*outcome.characters, raw, display), 0);
    }
    return outcome;
}

} // namespace

// Small texts: the plain difference keeps as many characters as the longest
// common subsequence, and a boundary test never breaks the maps.
TEST(TextAlignmentRandomEdits, smallTextsKeepTheLongestCommonSubsequence) {
    RandomTexts random(7'301);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const QStringList raw = random.text(random.below(60));
        const QStringList display = random.edited(raw, random.below(12));
        const std::uint32_t boundaries = static_cast<std::uint32_t>(random.below(1 << 16));
        const Outcome outcome = alignBoth(raw, display, round % 2 == 0,
                                          [boundaries](qsizetype at) { return (boundaries >> (at % 16)) & 1; });
        ASSERT_TRUE(outcome.text);
        EXPECT_EQ(mappedCount(*outcome.text), commonSubsequenceLength(raw, display));
        ASSERT_TRUE(outcome.characters);
    }
}

// 4,000 edits apart within middles of up to 10,000 characters: both align,
// the plain difference keeping all but the edited characters; one edit
// more, and only the unbudgeted alignment still gives maps.
TEST(TextAlignmentRandomEdits, theEditBudgetHoldsToTheEdit) {
    RandomTexts random(40'001);
    struct Case {
        qsizetype inserted;
        qsizetype removed;
    };
    for (const Case c : {Case {2'000, 2'000}, Case {2'001, 2'000}}) {
        const qsizetype edits = c.inserted + c.removed;
        SCOPED_TRACE(edits);
        const QStringList raw = random.text(9'000);
        const QStringList display = random.exactlyEdited(raw, c.inserted, c.removed);
        const Outcome outcome = alignBoth(raw, display, false);
        ASSERT_TRUE(outcome.text);
        EXPECT_EQ(raw.size() + display.size() - 2 * mappedCount(*outcome.text), edits);
        EXPECT_EQ(outcome.characters.has_value(), edits <= 4'000);
    }
}

// Texts around 10,000 characters with edits near both ends, so that the
// middles are just under, at or just past the limit; and scattered edits.
TEST(TextAlignmentRandomEdits, middlesAroundTenThousandCharacters) {
    RandomTexts random(10'000);
    for (const qsizetype length : {9'998, 9'999, 10'000, 10'001, 10'002, 10'003}) {
        SCOPED_TRACE(length);
        QStringList raw = random.text(length);
        QStringList display = raw;
        display.first() = kForeign;
        display.last() = kForeign;
        const Outcome strict = alignBoth(raw, display, false);
        // The middle is the whole text.
        EXPECT_EQ(strict.text.has_value(), length <= 10'000);
        alignBoth(raw, display, true);
        alignBoth(raw, random.edited(raw, 1 + random.below(60)), true, [](qsizetype at) { return at % 7 == 0; });
    }
}

// Long texts past every limit: the fallbacks either align them or give no
// maps, within the same bounds.
TEST(TextAlignmentRandomEdits, longTextsWithManyOrFewEdits) {
    RandomTexts random(120'000);
    struct Case {
        qsizetype length;
        qsizetype edits;
    };
    qsizetype aligned = 0;
    for (const Case c : {Case {12'000, 40}, Case {12'000, 400}, Case {15'000, 3'999}, Case {15'000, 4'001},
                         Case {20'000, 200}}) {
        SCOPED_TRACE(c.edits);
        const QStringList raw = random.text(c.length);
        const Outcome outcome = alignBoth(raw, random.edited(raw, c.edits), true);
        aligned += outcome.text.has_value();
    }
    // Few scattered edits among words are aligned by the word fallback.
    EXPECT_GE(aligned, 2);
}
