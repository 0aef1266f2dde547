/*
 * Checks how the stored time of a restart request is judged at the next launch: consume reads the
 * time, removes the key, logs one line and keeps the verdict for the whole process.
 */
#include "meeting/RestartToFinishMarker.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kKey = u"permissionRepair.screenRecordingRestartRequestedAt"_s;
}

TEST(RestartToFinishMarker, judgesAgeAndAlwaysRemovesTheKey) {
    const double now = 1'800'000'000.0;
    struct Case {
        QVariant stored;
        bool fresh;
    };
    // An age of exactly 600 s is still fresh; a future, negative or non-numeric time is stale. The
    // verdict outlives each case, so the stale rows after the fresh ones also show that it is set
    // back.
    const Case cases[] = {
        {now - 599, true},
        {now - 600, true},
        {now, true},
        {now - 601, false},
        {now + 5, false},   // the clock moved back
        {0.0, false},
        {-12.0, false},
        {u"yesterday"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        FakeSettingsStore settings;
        settings.seed(kKey, c.stored);
        LogCapture log;
        RestartToFinishMarker::consume(settings, now);
        EXPECT_FALSE(settings.contains(kKey));
        EXPECT_EQ(RestartToFinishMarker::launchFollowsRestartToFinish(), c.fresh);
        EXPECT_EQ(log.lines(), QStringList{u"[ScreenRecordingAccess] launch follows restart-to-finish marker="_s +
                                           (c.fresh ? u"fresh"_s : u"stale"_s)});
    }
}

TEST(RestartToFinishMarker, doesNothingWithoutTheKey) {
    FakeSettingsStore settings;
    LogCapture log;
    RestartToFinishMarker::consume(settings, 1'800'000'000.0);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(settings.writes().isEmpty());
    EXPECT_TRUE(settings.removals().isEmpty());
}
