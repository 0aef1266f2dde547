#include "ui/players/WaveformCache.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString cacheTestKey(int i) {
    return u"key-%1"_s.arg(i);
}

} // namespace

// A key stored again gets its new samples and a second place at the end of
// the order of use, but its first place stays: the next eviction takes it
// from there, before keys stored after that first place.
TEST(WaveformCache, storingAKeyAgainReplacesItsSamplesAndKeepsItsFirstPlace) {
    WaveformCache cache;
    cache.set(u"again"_s, {0.25f});
    cache.set(u"after"_s, {0.5f});
    cache.set(u"again"_s, {1.0f});
    for (int i = 0; i < WaveformCache::kMaxCacheSize - 2; ++i)
        cache.set(cacheTestKey(i), {});

    cache.set(u"newest"_s, {});

    EXPECT_EQ(cache.get(u"again"_s), std::nullopt);
    EXPECT_EQ(cache.get(u"after"_s), (QVector<float>{0.5f}));
    EXPECT_EQ(cache.get(u"newest"_s), (QVector<float>{}));

    WaveformCache replaced;
    replaced.set(u"file"_s, {0.25f});
    replaced.set(u"file"_s, {1.0f, 0.5f});
    EXPECT_EQ(replaced.get(u"file"_s), (QVector<float>{1.0f, 0.5f}));
}

// The stale place left by a second store costs one more eviction when the
// order reaches it: it names no entry, so the next key goes as well.
TEST(WaveformCache, aStalePlaceInTheOrderEvictsTheNextKeyToo) {
    WaveformCache cache;
    cache.set(u"twice"_s, {});
    cache.set(u"twice"_s, {});
    for (int i = 0; i < WaveformCache::kMaxCacheSize - 1; ++i)
        cache.set(cacheTestKey(i), {});
    // Order: twice, twice, key-0 … key-18; twenty entries.
    cache.set(u"first-new"_s, {});
    ASSERT_EQ(cache.get(u"twice"_s), std::nullopt);
    ASSERT_NE(cache.get(cacheTestKey(0)), std::nullopt);
    // key-0 moved to the end; the order starts with the stale "twice".
    cache.set(u"second-new"_s, {});

    EXPECT_EQ(cache.get(cacheTestKey(1)), std::nullopt);
    EXPECT_NE(cache.get(cacheTestKey(0)), std::nullopt);
    EXPECT_NE(cache.get(cacheTestKey(2)), std::nullopt);
    EXPECT_NE(cache.get(u"first-new"_s), std::nullopt);
    EXPECT_NE(cache.get(u"second-new"_s), std::nullopt);
}
