/*
 * Checks how label override keys are taken apart and how stored keys find their way to the current
 * pieces when times have shifted slightly. A timed key splits into a fixed part, which must be
 * equal, and a list of times, each of which may differ by at most 1 ms. The tests cover parse,
 * then resolve, which pairs stored keys with current ones, and finally groupByFixed with
 * matchingKeys, which looks up the neighbours of one key in prepared groups.
 */
#include "speakers/alignment/LabelOverrideKeyMatch.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using LabelOverrideKeyMatch::Parsed;

} // namespace

TEST(LabelOverrideKeyMatch, parsesOnlyWellFormedTimedKeys) {
    struct Case {
        QString key;
        std::optional<Parsed> expected;
    };
    // The index stays in the fixed part as written, so "+1", "01" and "1" are three different
    // pieces. A negative time is accepted in the colon-separated form, but not in the aligned2
    // form, where the dash separates the times. Rejected keys include extra, missing or empty
    // fields, spaces, digits outside ASCII, a sign without a digit, and a 20-digit time, which
    // does not fit in 64 bits.
    const Case cases[] = {
        {u"aligned2:12340-15000:0:12340-15000"_s, Parsed{u"aligned2:0"_s, {12340, 15000, 12340, 15000}}},
        {u"aligned2:1000-5000:+1:2000-3000"_s, Parsed{u"aligned2:+1"_s, {1000, 5000, 2000, 3000}}},
        {u"aligned2:1000-5000:01:2000-3000"_s, Parsed{u"aligned2:01"_s, {1000, 5000, 2000, 3000}}},
        {u"aligned:2:1200:2000"_s, Parsed{u"aligned:2"_s, {1200, 2000}}},
        {u"aligned:2:-1200:2000"_s, Parsed{u"aligned:2"_s, {-1200, 2000}}},
        {u"aligned2:-5-100:0:0-100"_s, std::nullopt},
        {u"aligned2:1000-5000:0:2000-3000:9"_s, std::nullopt},
        {u"aligned2:1000-5000:0"_s, std::nullopt},
        {u"aligned2:1000-5000::2000-3000"_s, std::nullopt},
        {u"aligned2:1000-:0:2000-3000"_s, std::nullopt},
        {u"aligned2:1000-5000:x:2000-3000"_s, std::nullopt},
        {u"aligned2: 1000-5000:0:2000-3000"_s, std::nullopt},
        {u"aligned2:1000-5000:0:2000-\u0663\u0660"_s, std::nullopt},
        {u"aligned2:99999999999999999999-5000:0:2000-3000"_s, std::nullopt},
        {u"aligned:2:1200"_s, std::nullopt},
        {u"aligned:+:1200:2000"_s, std::nullopt},
        {u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, std::nullopt},
        {u"unkeyed:3"_s, std::nullopt},
        {u"speaker:S1"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const std::optional<Parsed> parsed = LabelOverrideKeyMatch::parse(c.key);
        // Must come before the field checks: if just one side had a value, reading the expected
        // one would be undefined. A mismatch here ends the whole test, so later rows do not run.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->fixed, c.expected->fixed);
            EXPECT_EQ(parsed->times, c.expected->times);
        }
    }
}

TEST(LabelOverrideKeyMatch, resolvesEachStoredKeyToTheClosestPieceWithinOneMillisecond) {
    struct Case {
        const char* name;
        QStringList stored;
        QStringList current;
        // Maps a current key to the stored key it takes over. Current keys without a match are
        // absent.
        QHash<QString, QString> expected;
    };
    // The limit applies to each time, not to the sum: in the first row both candidates are 2 ms
    // off in total, but 1002 misses by 2 at one time, while 1001 and 2999 miss by 1 each. Among
    // keys within the limit the smaller total wins, so 1001-2000 beats 1001-2001 against
    // 1000-2000. Stored keys that tie are ordered as text, which puts 1001 before 999.
    const Case cases[] = {
        {"1 ms at two times, not 2 ms at one",
         {u"aligned2:1000-5000:1:2000-3000"_s},
         {u"aligned2:1002-5000:1:2000-3000"_s, u"aligned2:1001-5000:1:2000-2999"_s},
         {{u"aligned2:1001-5000:1:2000-2999"_s, u"aligned2:1000-5000:1:2000-3000"_s}}},
        {"2 ms off never matches", {u"aligned2:1000-5000:1:2000-3000"_s}, {u"aligned2:1002-5000:1:2000-3000"_s}, {}},
        {"another piece index never matches",
         {u"aligned2:1000-5000:1:2000-3000"_s},
         {u"aligned2:1000-5000:2:2000-3000"_s},
         {}},
        {"the stored key closer to the piece wins",
         {u"aligned2:1001-2001:0:1000-2000"_s, u"aligned2:1001-2000:0:1000-2000"_s},
         {u"aligned2:1000-2000:0:1000-2000"_s},
         {{u"aligned2:1000-2000:0:1000-2000"_s, u"aligned2:1001-2000:0:1000-2000"_s}}},
        {"equally close stored keys: the first in character order, not by value",
         {u"aligned2:999-2000:0:1000-2000"_s, u"aligned2:1001-2000:0:1000-2000"_s},
         {u"aligned2:1000-2000:0:1000-2000"_s},
         {{u"aligned2:1000-2000:0:1000-2000"_s, u"aligned2:1001-2000:0:1000-2000"_s}}},
        {"the piece closer to the stored key wins",
         {u"aligned2:1000-2000:0:1000-2000"_s},
         {u"aligned2:1001-2001:0:1000-2000"_s, u"aligned2:1001-2000:0:1000-2000"_s},
         {{u"aligned2:1001-2000:0:1000-2000"_s, u"aligned2:1000-2000:0:1000-2000"_s}}},
        {"equally close pieces: the earlier piece",
         {u"aligned2:1000-2000:0:1000-2000"_s},
         {u"aligned2:1001-2000:0:1000-2000"_s, u"aligned2:999-2000:0:1000-2000"_s},
         {{u"aligned2:1001-2000:0:1000-2000"_s, u"aligned2:1000-2000:0:1000-2000"_s}}},
        {"an exact match is kept and its key offered to no other piece",
         {u"aligned2:1000-2000:0:1000-2000"_s},
         {u"aligned2:1001-2000:0:1000-2000"_s, u"aligned2:1000-2000:0:1000-2000"_s},
         {{u"aligned2:1000-2000:0:1000-2000"_s, u"aligned2:1000-2000:0:1000-2000"_s}}},
        {"an exactly matched piece keeps its own key over a fuzzy one",
         {u"aligned2:1000-2000:0:1000-2000"_s, u"aligned2:1000-2001:0:1000-2000"_s},
         {u"aligned2:1000-2001:0:1000-2000"_s},
         {{u"aligned2:1000-2001:0:1000-2000"_s, u"aligned2:1000-2001:0:1000-2000"_s}}},
        {"legacy keys within 1 ms",
         {u"aligned:2:1200:2000"_s},
         {u"aligned:2:1201:1999"_s, u"aligned:3:1200:2000"_s},
         {{u"aligned:2:1201:1999"_s, u"aligned:2:1200:2000"_s}}},
        {"the two timed forms never meet",
         {u"aligned:0:1000:2000"_s},
         {u"aligned2:1000-2000:0:1000-2000"_s},
         {}},
        {"meeting keys match only themselves",
         {u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, u"unkeyed:1"_s},
         {u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FE"_s, u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s,
          u"unkeyed:2"_s},
         {{u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s}}},
        {"pieces sharing a key share its stored key",
         {u"aligned2:1000-2000:0:1000-2000"_s},
         {u"aligned2:1001-2000:0:1000-2000"_s, u"aligned2:1001-2000:0:1000-2000"_s},
         {{u"aligned2:1001-2000:0:1000-2000"_s, u"aligned2:1000-2000:0:1000-2000"_s}}},
        {"no stored keys", {}, {u"aligned2:1000-2000:0:1000-2000"_s}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole hash also catches a pairing too many, such as one stored key given
        // to two different current keys.
        EXPECT_EQ(LabelOverrideKeyMatch::resolve(c.stored, c.current), c.expected);
    }
}

TEST(LabelOverrideKeyMatch, matchingKeysAreTheKeyAndItsNeighboursWithinOneMillisecond) {
    const QString key = u"aligned2:1000-2000:0:1000-2000"_s;
    // All four times are off by exactly 1 ms, in both directions, so this is the furthest a
    // neighbour can be.
    const QString near = u"aligned2:1001-1999:0:999-2001"_s;
    const QString far = u"aligned2:1002-2000:0:1000-2000"_s;
    const QString otherPiece = u"aligned2:1000-2000:1:1000-2000"_s;
    const QString meeting = u"meeting:6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;
    // The near key is listed before the key itself so that the checks below can tell input order
    // from exact-match-first order.
    const QStringList keys{near, far, key, otherPiece, meeting};
    const LabelOverrideKeyMatch::KeyGroups groups = LabelOverrideKeyMatch::groupByFixed(keys);
    EXPECT_EQ(groups.keys, QSet<QString>(keys.cbegin(), keys.cend()));
    // Grouping looks at the fixed part alone, so far is in this group although it is 2 ms off; the
    // other piece has index 1 and falls outside. The size is asserted first because the next line
    // reads element 0.
    ASSERT_EQ(groups.groups.value(u"aligned2:0"_s).size(), 3);
    EXPECT_EQ(groups.groups.value(u"aligned2:0"_s)[0].key, near);

    // The exact key comes first, although near precedes it in the group.
    EXPECT_EQ(LabelOverrideKeyMatch::matchingKeys(key, groups, groups.keys), (QStringList{key, near}));
    // With an empty set the key itself is not returned, even though its group still holds it: the
    // exact match is looked up in the set, the neighbours in the groups.
    EXPECT_EQ(LabelOverrideKeyMatch::matchingKeys(key, groups, {}), QStringList{near});
    // A meeting key has no times to compare, so it is found through the set alone.
    EXPECT_EQ(LabelOverrideKeyMatch::matchingKeys(meeting, groups, groups.keys), QStringList{meeting});
    // This key shares the fixed part aligned2:0 with a filled group, but its times are thousands
    // of milliseconds away, so a shared group is not enough.
    EXPECT_TRUE(LabelOverrideKeyMatch::matchingKeys(u"aligned2:5000-6000:0:5000-6000"_s, groups, groups.keys)
                    .isEmpty());
}
