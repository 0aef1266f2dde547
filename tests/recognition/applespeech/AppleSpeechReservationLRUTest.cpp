/*
 * Checks the order in which reserved locales are given up: eviction takes from the front, and
 * touching a locale moves it to the end, so the front is the least recently used. Mutations are
 * values that hold one change and apply it to a list later. Reconciling fits the list to what the
 * system really holds.
 */
#include "recognition/applespeech/AppleSpeechReservationLRU.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Mutation = AppleSpeechReservationLRUMutation;

namespace {

// Sets the order directly, past the constructor that drops repeats, so cases can start from a list
// with duplicates.
AppleSpeechReservationLRU lruOf(QStringList order) {
    AppleSpeechReservationLRU lru;
    lru.order = std::move(order);
    return lru;
}

} // namespace

TEST(AppleSpeechReservationLRU, aStoredOrderKeepsFirstOccurrences) {
    EXPECT_EQ(AppleSpeechReservationLRU({u"en-US"_s, u"de-DE"_s, u"en-US"_s}).order,
              (QStringList{u"en-US"_s, u"de-DE"_s}));
}

TEST(AppleSpeechReservationLRU, reconcileKeepsWhatTheSystemHoldsAndPlacesTheUnknownBySeed) {
    AppleSpeechReservationLRU lru = lruOf({u"a"_s, u"b"_s, u"c"_s});
    // "a" is no longer held and goes; "b" and "c" keep their order. Of the new ones, "d" has no
    // seed and goes to the front, the seeded "e" to the end.
    lru.reconcile({u"b"_s, u"d"_s, u"e"_s, u"c"_s}, {u"e"_s});
    EXPECT_EQ(lru.order, (QStringList{u"d"_s, u"b"_s, u"c"_s, u"e"_s}));

    AppleSpeechReservationLRU sorted = lruOf({u"m"_s});
    // New ones without a seed are sorted at the front (a, y). Seeded ones follow the kept "m" in
    // reverse seed order, so the first seed, "z", is evicted last.
    sorted.reconcile({u"z"_s, u"m"_s, u"y"_s, u"b"_s, u"a"_s}, {u"z"_s, u"b"_s});
    EXPECT_EQ(sorted.order, (QStringList{u"a"_s, u"y"_s, u"m"_s, u"b"_s, u"z"_s}));

    AppleSpeechReservationLRU emptied = lruOf({u"a"_s, u"b"_s});
    emptied.reconcile({}, {u"a"_s});
    EXPECT_TRUE(emptied.order.isEmpty());
}

TEST(AppleSpeechReservationLRU, mutationsMoveRemoveAndInsert) {
    struct Case {
        const char* name;
        QStringList before;
        Mutation mutation;
        QStringList after;
    };
    const Case cases[] = {
        {"touch moves the first occurrence to the end", {u"a"_s, u"b"_s, u"a"_s, u"c"_s}, Mutation::touch(u"a"_s),
         {u"b"_s, u"a"_s, u"c"_s, u"a"_s}},
        {"touch inserts a missing one", {u"a"_s}, Mutation::touch(u"b"_s), {u"a"_s, u"b"_s}},
        {"remove takes every occurrence", {u"b"_s, u"a"_s, u"b"_s}, Mutation::remove(u"b"_s), {u"a"_s}},
        {"moveToFront", {u"a"_s, u"b"_s, u"c"_s, u"b"_s}, Mutation::moveToFront(u"b"_s), {u"b"_s, u"a"_s, u"c"_s}},
        {"moveToFront of a missing one", {u"a"_s}, Mutation::moveToFront(u"z"_s), {u"z"_s, u"a"_s}},
        {"reconcile has no seeds", {u"a"_s}, Mutation::reconcile({u"b"_s, u"a"_s}), {u"b"_s, u"a"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleSpeechReservationLRU lru = lruOf(c.before);
        c.mutation.applyTo(lru);
        EXPECT_EQ(lru.order, c.after);
    }

    AppleSpeechReservationLRU untouched = lruOf({u"a"_s});
    // With false, a missing entry is not inserted.
    untouched.touch(u"z"_s, false);
    EXPECT_EQ(untouched.order, QStringList{u"a"_s});
}

TEST(AppleSpeechReservationLRU, firstEvictableSkipsTheExcluded) {
    const AppleSpeechReservationLRU lru = lruOf({u"a"_s, u"b"_s, u"c"_s});
    EXPECT_EQ(lru.firstEvictable({}), u"a"_s);
    EXPECT_EQ(lru.firstEvictable({u"a"_s, u"b"_s}), u"c"_s);
    EXPECT_EQ(lru.firstEvictable({u"a"_s, u"b"_s, u"c"_s}), std::nullopt);
}
