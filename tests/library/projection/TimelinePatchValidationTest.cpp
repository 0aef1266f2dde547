#include "library/projection/TimelinePatchValidation.h"

#include "ProjectionTestText.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TimelinePatch;

namespace {

QList<TimestampedLineRecord> records(const QStringList& lines) {
    const QList<TimestampedLineRecord> read = readTimestampedLines(lines.join(u'\n'));
    EXPECT_EQ(read.size(), lines.size());
    return read;
}

std::optional<QString> validate(const QStringList& newLines, const QStringList& oldLines, const QString& oldText,
                                const QString& newText) {
    return validateTimelinePatch(records(newLines), records(oldLines), characterList(oldText), characterList(newText));
}

} // namespace

TEST(TimelinePatchValidation, stripsCommonEndsAndKnowsRotations) {
    struct DifferenceCase {
        std::vector<int> a;
        std::vector<int> b;
        MiddleDifference difference;
    };
    const DifferenceCase differences[] = {
        {{1, 2, 3, 4}, {1, 5, 4}, {{2, 3}, {5}, 1}},
        // The suffix never reaches into the prefix.
        {{1, 1}, {1}, {{1}, {}, 1}},
        {{}, {1}, {{}, {1}, 0}},
        {{1, 2}, {1, 2}, {{}, {}, 2}},
    };
    for (const DifferenceCase& c : differences)
        EXPECT_EQ(middleDifference(c.a, c.b), c.difference);

    struct ChangeCase {
        std::vector<int> x;
        std::vector<int> y;
        bool same;
    };
    const ChangeCase changes[] = {
        {{}, {}, true},           {{1, 2, 3}, {1, 2, 3}, true}, {{1, 2, 3}, {2, 3, 1}, true},
        {{1, 2, 3}, {3, 1, 2}, true}, {{1, 2, 3}, {3, 2, 1}, false}, {{1, 2}, {1, 2, 1}, false},
        {{1}, {2}, false},        {{1, 1, 2}, {1, 2, 2}, false},
    };
    for (const ChangeCase& c : changes)
        EXPECT_EQ(sameChange(c.x, c.y), c.same);
}

TEST(TimelinePatchValidation, passesLinesThatDidNotChange) {
    const QStringList lines {timedLine(0, 1, u"One."_s), timedLine(1, 2, u"Two."_s)};
    EXPECT_EQ(validate(lines, lines, u"One.\nTwo."_s, u"One.   Two."_s), std::nullopt);
}

TEST(TimelinePatchValidation, holdsLongChangedLinesToTheCueLimit) {
    const QString first = repeatedText(u"a", 100);
    const QString second = repeatedText(u"b", 100);
    const QString merged = repeatedText(u"c", 250);
    // The long line carries the first line's times; nothing covers the second.
    EXPECT_EQ(validate({timedLine(0, 1, merged)}, {timedLine(0, 1, first), timedLine(1, 2, second)}, first + u' ' + second, merged),
              u"cue limit"_s);
    // Over a single changed line the limit does not apply.
    const QString grown = first + repeatedText(u"b", 150);
    EXPECT_EQ(validate({timedLine(0, 1, grown)}, {timedLine(0, 1, first)}, first, grown), std::nullopt);
    // A long line that grew by at most 200 characters from a line that was
    // already long passes.
    const QString longer = repeatedText(u"a", 300);
    EXPECT_EQ(validate({timedLine(0, 1, longer + u"z"_s), timedLine(5, 6, u"y"_s)},
                       {timedLine(0, 1, longer), timedLine(5, 6, u"x"_s)}, longer + u" x"_s, longer + u"z y"_s),
              std::nullopt);
}

TEST(TimelinePatchValidation, comparesTheLettersTheLinesAndTheTextLost) {
    const QStringList old {timedLine(0, 1, u"Hello world"_s), timedLine(1, 2, u"Good day"_s)};
    const QString oldText = u"Hello world Good day"_s;
    struct Case {
        const char* name;
        QString newText;
        QStringList newLines;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"lower case, lines follow", u"Hello World Good day"_s, {timedLine(0, 1, u"Hello World"_s), old[1]}, std::nullopt},
        {"lower case, lines as they were", u"Hello World Good day"_s, old, std::nullopt},
        {"another letter, lines follow", u"Hello xorld Good day"_s, {timedLine(0, 1, u"Hello xorld"_s), old[1]},
         std::nullopt},
        {"another letter, lines as they were", u"Hello xorld Good day"_s, old, u"text"_s},
        {"another letter, lines wrong", u"Hello xorld Good day"_s, {timedLine(0, 1, u"Hello yorld"_s), old[1]}, u"text"_s},
        {"punctuation only", u"Hello, world! Good day."_s, old, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(c.newLines, old, oldText, c.newText), c.reason);
    }
}

// The letters compare as the alignment compares them: a letter written with
// a combining accent is the precomposed one.
TEST(TimelinePatchValidation, takesCanonicallyEquivalentLettersForTheSame) {
    const QStringList lines {timedLine(0, 1, u"Caf\u00e9 au lait"_s), timedLine(1, 2, u"Good day"_s)};
    EXPECT_EQ(validate(lines, lines, u"Caf\u00e9 au lait Good day"_s, u"Cafe\u0301 au lait Good day"_s), std::nullopt);
}

TEST(TimelinePatchValidation, refusesToLoseALineOutsideTheEdit) {
    const QStringList old {timedLine(0, 1, u"One two"_s), timedLine(1, 2, u"Three four"_s), timedLine(2, 3, u"Five six"_s)};
    // The text kept its letters, but the second line's times are gone.
    EXPECT_EQ(validate({old[0], timedLine(2, 3, u"Three four Five six!"_s)}, old, u"One two Three four Five six"_s,
                       u"One two Three four Five six!"_s),
              u"untouched line"_s);
    // Reappearing with its own times and letters is enough.
    EXPECT_EQ(validate({old[0], timedLine(1, 2, u"Three, four"_s), timedLine(2, 3, u"Five sixes"_s)}, old,
                       u"One two Three four Five six"_s, u"One two Three, four Five sixes"_s),
              std::nullopt);
}

TEST(TimelinePatchValidation, countsADeletionInARepeatAsTouchingEveryPlaceItCouldSit) {
    // "a bab" to "ab": the letters abab lose ab, which could be either pair;
    // the line holding only the first a counts as touched.
    EXPECT_EQ(validate({timedLine(1, 2, u"ab"_s)}, {timedLine(0, 1, u"a"_s), timedLine(1, 2, u"bab"_s)}, u"a bab"_s, u"ab"_s),
              std::nullopt);
}

TEST(TimelinePatchValidation, letsTouchedLinesMergeButNotVanish) {
    const QStringList old {timedLine(0, 1, u"one"_s), timedLine(1, 2, u"two"_s), timedLine(2, 3, u"end"_s)};
    EXPECT_EQ(validate({timedLine(0, 2, u"xyz"_s), old[2]}, old, u"one two end"_s, u"xyz end"_s), std::nullopt);

    // Three identical lines without letters outside the edit come back as
    // one: more lines went than the edit touched.
    const QString dots = timedLine(1, 2, u"..."_s);
    const QStringList repeated {timedLine(0, 1, u"q."_s), dots, dots, dots, timedLine(2, 3, u"a"_s), timedLine(3, 4, u"b"_s)};
    EXPECT_EQ(validate({timedLine(0, 1, u"q!"_s), dots, repeated[4], timedLine(3, 4, u"c"_s)}, repeated,
                       u"q. ... ... ... a b"_s, u"q! ... a c"_s),
              u"lines dropped"_s);
}
