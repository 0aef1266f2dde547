/*
 * Checks how the identity of an imported video is stored as JSON and when a moved file may be
 * linked back to it. The storage tests start from the fully set sample in ReceiptSamples, while
 * the relink test builds its own stored and candidate pairs and compares them through
 * matchesRelinkCandidate.
 */
#include "library/receipts/OriginalVideoSourceIdentity.h"

#include "ReceiptSamples.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ReceiptSamples::fullVideoIdentity;

TEST(OriginalVideoSourceIdentity, survivesJsonRoundTripWithEveryFieldSet) {
    const OriginalVideoSourceIdentity identity = fullVideoIdentity();
    EXPECT_EQ(OriginalVideoSourceIdentity::fromJson(ReceiptSamples::throughText(identity.toJson())), identity);
}

TEST(OriginalVideoSourceIdentity, followsStoredKeyRules) {
    ReceiptSamples::expectStoredKeyRules(
        fullVideoIdentity(), {u"filename"_s, u"duration"_s, u"videoTrackCount"_s, u"audioTrackCount"_s},
        {u"fileSize"_s, u"pixelWidth"_s, u"pixelHeight"_s});
}

// 1.5 is a valid JSON number, so a type check alone would let it through. Reading must throw
// rather than cut it down to 1 track.
TEST(OriginalVideoSourceIdentity, rejectsFractionalCounts) {
    QJsonObject object = fullVideoIdentity().toJson();
    object.insert(u"videoTrackCount", 1.5);
    EXPECT_THROW(OriginalVideoSourceIdentity::fromJson(object), StoredJsonError);
}

TEST(OriginalVideoSourceIdentity, relinkNeedsSameTracksCloseDurationAndAspect) {
    // Name and file size are the same on both sides of a pair, so only the five arguments can
    // change a result.
    const auto video = [](double duration, qint64 videoTracks, qint64 audioTracks, std::optional<qint64> width,
                          std::optional<qint64> height) {
        return OriginalVideoSourceIdentity{u"moved.mov"_s, std::nullopt, duration, videoTracks, audioTracks,
                                           width, height};
    };
    struct Case {
        const char* what;
        OriginalVideoSourceIdentity stored;
        OriginalVideoSourceIdentity candidate;
        bool matches;
    };
    // The allowed difference is 1 % of the stored duration, held between 5 s and 30 s: 100 s gives
    // 5, 2000 s gives 20, 10000 s gives 30. Aspect is width over height: 1920x1080 is 1.778, so
    // 1940x1080 at 1.796 passes and 1440x1080 at 1.333 fails.
    const Case cases[] = {
        {"identical", video(100, 1, 1, 1920, 1080), video(100, 1, 1, 1920, 1080), true},
        {"other video track count", video(100, 1, 1, 1920, 1080), video(100, 2, 1, 1920, 1080), false},
        {"other audio track count", video(100, 1, 1, 1920, 1080), video(100, 1, 0, 1920, 1080), false},
        {"short video gets the 5 s floor", video(100, 1, 1, {}, {}), video(105, 1, 1, {}, {}), true},
        {"just past the floor", video(100, 1, 1, {}, {}), video(105.01, 1, 1, {}, {}), false},
        {"1 % of a long video", video(2000, 1, 1, {}, {}), video(1980, 1, 1, {}, {}), true},
        {"past 1 % of a long video", video(2000, 1, 1, {}, {}), video(1979.9, 1, 1, {}, {}), false},
        {"30 s ceiling", video(10000, 1, 1, {}, {}), video(10030, 1, 1, {}, {}), true},
        {"past the ceiling", video(10000, 1, 1, {}, {}), video(10030.5, 1, 1, {}, {}), false},
        {"scaled copy keeps its aspect", video(100, 1, 1, 1920, 1080), video(100, 1, 1, 1280, 720), true},
        {"other aspect", video(100, 1, 1, 1920, 1080), video(100, 1, 1, 1440, 1080), false},
        {"aspect within 0.02", video(100, 1, 1, 1920, 1080), video(100, 1, 1, 1940, 1080), true},
        {"one side without size", video(100, 1, 1, 1920, 1080), video(100, 1, 1, {}, {}), true},
        {"zero height counts as unknown", video(100, 1, 1, 1920, 1080), video(100, 1, 1, 1440, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.stored.matchesRelinkCandidate(c.candidate), c.matches);
    }
}
