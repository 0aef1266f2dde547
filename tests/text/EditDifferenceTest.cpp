/*
 * Checks the search for a shortest edit script between two sequences, the yes-or-no test of an
 * edit budget, and the search for a first occurrence. Random inputs are held against an
 * independent table computation, while fixed cases pin which of several equally short scripts is
 * chosen. The work counters are state shared between calls, so the tests that read them reset them
 * first and then check the memory used.
 */
#include "text/EditDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// Gives one item per byte, so an index into the flags equals the index in an ASCII string.
std::vector<int> codesOf(const std::string& text) {
    return std::vector<int>(text.begin(), text.end());
}

// The longest common subsequence by the textbook table, to hold the search
// against on small inputs.
qsizetype commonSubsequenceLength(const std::vector<int>& a, const std::vector<int>& b) {
    // Cell [i][j] is the answer for the first i items of a and the first j of b. The extra row and
    // column stand for an empty prefix and stay 0, so the loops can start at 1 and look back
    // without a bounds check.
    std::vector<std::vector<qsizetype>> table(a.size() + 1, std::vector<qsizetype>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
    }
    return table[a.size()][b.size()];
}

// What is left of `older` after the removals must be what is left of
// `newer` after the insertions.
bool scriptIsConsistent(const std::vector<int>& older, const std::vector<int>& newer, const EditScript& script) {
    // Comparing the two remainders proves that the script is valid, not that it is short; the
    // caller checks the length separately. The flags are read by index, so the script must hold
    // one for every item of its side.
    std::vector<int> kept;
    std::vector<int> kept2;
    qsizetype edits = 0;
    for (std::size_t i = 0; i < older.size(); ++i) {
        if (script.removed[i])
            ++edits;
        else
            kept.push_back(older[i]);
    }
    for (std::size_t j = 0; j < newer.size(); ++j) {
        if (script.inserted[j])
            ++edits;
        else
            kept2.push_back(newer[j]);
    }
    return kept == kept2 && edits == script.edits;
}

} // namespace

TEST(EditDifference, findsAMinimalScriptOnRandomSequences) {
    // The fixed seed repeats the same sequences on every run with the same standard library, so a
    // failing round can be run again.
    std::mt19937 random(20'240'611);
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<int> length(0, 40);
        // Odd rounds draw from three letters and even ones from seven. Few letters give many
        // chance matches and so many competing scripts. Lengths start at 0, which allows empty
        // sides.
        std::uniform_int_distribution<int> letter(0, round % 2 ? 2 : 6);
        std::vector<int> older(static_cast<std::size_t>(length(random)));
        std::vector<int> newer(static_cast<std::size_t>(length(random)));
        for (int& c : older)
            c = letter(random);
        for (int& c : newer)
            c = letter(random);
        SCOPED_TRACE(round);
        const EditScript script = editDifference(older, newer, DifferenceItems::characters);
        ASSERT_TRUE(scriptIsConsistent(older, newer, script));
        // Items outside the common subsequence are each removed or inserted once. For "ab" and
        // "ba" that is 2 + 2 - 2 * 1 = 2 edits.
        const qsizetype distance =
            static_cast<qsizetype>(older.size() + newer.size()) - 2 * commonSubsequenceLength(older, newer);
        EXPECT_EQ(script.edits, distance);
        EXPECT_EQ(fitsEditBudget(older, newer, distance), true);
        // The budget must fail one below the distance, so that the answer turns exactly there.
        // Equal sequences have no smaller budget to try except a negative one, which the budget
        // cases cover.
        if (distance > 0) {
            EXPECT_EQ(fitsEditBudget(older, newer, distance - 1), false);
        }
    }
}

// Equally short scripts differ in which items they keep; the forward search
// prefers a removal unless the insertion side reaches strictly further.
TEST(EditDifference, breaksTiesAsTheForwardSearchTakesThem) {
    struct Case {
        std::string older;
        std::string newer;
        std::vector<char> removed;
        std::vector<char> inserted;
    };
    // For "ab" to "ba", keeping a or keeping b costs two edits either way; the expected script
    // removes a, keeps b and inserts a behind it. In "aab" to "aba" the kept items are a and b,
    // though keeping both a's would cost the same.
    const Case cases[] = {
        {"ab", "ba", {1, 0}, {0, 1}},
        {"abc", "acb", {0, 1, 0}, {0, 0, 1}},
        {"aab", "aba", {0, 1, 0}, {0, 0, 1}},
        {"", "xy", {}, {1, 1}},
        {"xy", "", {1, 1}, {}},
        {"same", "same", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.older + " -> " + c.newer);
        const EditScript script = editDifference(codesOf(c.older), codesOf(c.newer), DifferenceItems::characters);
        EXPECT_EQ(script.removed, c.removed);
        EXPECT_EQ(script.inserted, c.inserted);
    }
}

TEST(EditDifference, editBudgetIsBoundedByTheLimitAndTheLengths) {
    struct Case {
        std::string x;
        std::string y;
        qsizetype limit;
        bool fits;
    };
    // A replaced item costs two edits, a removal and an insertion, which is why "abc" to "abd"
    // fails with 1 and fits with 2. A negative limit fits nothing here, and a limit of 0 asks for
    // equality.
    const Case cases[] = {
        {"", "", 0, true},
        {"abc", "abc", 0, true},
        {"abc", "abd", 1, false},
        {"abc", "abd", 2, true},
        {"", "abc", 2, false},
        {"", "abc", 3, true},
        // The bound never goes past both lengths together.
        {"ab", "cd", 100, true},
        {"a", "b", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + " / " + c.y + " limit " + std::to_string(c.limit));
        EXPECT_EQ(fitsEditBudget(codesOf(c.x), codesOf(c.y), c.limit), c.fits);
    }
}

TEST(EditDifference, editBudgetHoldsTwiceTheBoundPlusThreeIntegers) {
    // With no item in common the distance is 6,000, so the search cannot succeed early and has to
    // go on to the limit. The memory is then 1,003 integers, set by the limit of 500 and not by
    // the lengths of 3,000.
    const std::vector<int> x(3'000, 1);
    const std::vector<int> y(3'000, 2);
    // Clears what earlier searches recorded, so that the readings below belong to this call.
    resetDifferenceWork();
    EXPECT_FALSE(fitsEditBudget(x, y, 500));
    EXPECT_EQ(differenceWork().largestSearchMemory, 2 * 500 + 3);
    EXPECT_EQ(differenceWork().furthestBudgetSearch, 500);
}

TEST(EditDifference, firstOccurrenceFindsTheEarliestMatch) {
    struct Case {
        std::string haystack;
        std::string needle;
        qsizetype from;
        std::optional<qsizetype> expected;
    };
    // A mismatch must not skip a match that overlaps the failed attempt: in "abababac" the needle
    // "ababac" fails at 0 on its last item and is found at 2. An empty needle matches at the start
    // position itself, and a start past the end finds nothing.
    const Case cases[] = {
        {"abcabc", "bc", 0, 1},
        {"abcabc", "bc", 2, 4},
        {"aaaaaaab", "aaab", 0, 4},
        {"abababac", "ababac", 0, 2},
        {"abc", "abc", 0, 0},
        {"abc", "abcd", 0, std::nullopt},
        {"abc", "x", 0, std::nullopt},
        {"abc", "", 1, 1},
        {"abc", "c", 3, std::nullopt},
        {"abc", "a", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.haystack + " / " + c.needle);
        EXPECT_EQ(firstOccurrence(codesOf(c.haystack), codesOf(c.needle), c.from), c.expected);
    }
}

// Keeping every step's fronts would take about edits^2 / 2 integers; the
// checkpoints keep it near edits^1.5.
TEST(EditDifference, memoryGrowsSlowerThanTheSquareOfTheEdits) {
    // The worst case for the search: nothing matches, so each of the 2,500 older items is removed
    // and each of the 2,500 newer ones inserted.
    const std::vector<int> older(2'500, 1);
    const std::vector<int> newer(2'500, 2);
    resetDifferenceWork();
    const EditScript script = editDifference(older, newer, DifferenceItems::characters);
    EXPECT_EQ(script.edits, 5'000);
    EXPECT_TRUE(scriptIsConsistent(older, newer, script));
    const DifferenceWork work = differenceWork();
    // One more than the edits, as the search also has a step for zero edits. The first limit comes
    // to about 727,000 integers and the second to 1,562,500, against some 12.5 million if every
    // front were kept.
    const double total = 5'001;
    EXPECT_LE(static_cast<double>(work.largestSearchMemory), 2 * std::pow(total, 1.5) + 4 * total + 8);
    EXPECT_LT(work.largestSearchMemory, 5'000LL * 5'000 / 16);
    EXPECT_EQ(work.mostCharacterEdits, 5'000);
    EXPECT_EQ(work.longestCharacterStretch, 2'500);
}
