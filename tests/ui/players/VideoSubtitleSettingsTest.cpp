/*
 * Checks that the subtitle's offset and size start from defaults, are written to the store and
 * announced when they change, and come back from a settings file. The first test uses a fake
 * store, whose keys can be looked at directly. The second opens a new store and a new settings
 * object on the same path for each start, with the store declared first because the settings are
 * built on it.
 */
#include "ui/players/VideoSubtitleSettings.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "platform/settings/QSettingsStore.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(VideoSubtitleSettings, startsFromTheDefaultsAndNotifiesOnlyOnChange) {
    FakeSettingsStore store;
    VideoSubtitleSettings settings(store);
    EXPECT_EQ(settings.subtitleOffset(), 0);
    EXPECT_EQ(settings.subtitleSizeRaw(), u"medium"_s);
    QSignalSpy offsets(&settings, &VideoSubtitleSettings::subtitleOffsetChanged);
    QSignalSpy sizes(&settings, &VideoSubtitleSettings::subtitleSizeChanged);
    settings.setSubtitleOffset(0);
    settings.setSubtitleSizeRaw(u"medium"_s);
    EXPECT_EQ(offsets.count(), 0);
    EXPECT_EQ(sizes.count(), 0);
    // Setting a default again writes nothing, so the key stays absent.
    EXPECT_FALSE(store.contains(u"videoPlayer.subtitleOffset"_s));

    settings.setSubtitleOffset(-0.25);
    settings.setSubtitleSizeRaw(u"large"_s);
    EXPECT_EQ(offsets.count(), 1);
    EXPECT_EQ(sizes.count(), 1);
    EXPECT_EQ(store.value(u"videoPlayer.subtitleOffset"_s).toDouble(), -0.25);
    EXPECT_EQ(store.value(u"videoPlayer.subtitleSize"_s).toString(), u"large"_s);
    EXPECT_EQ(settings.subtitleSizeScale(), 1.25);
}

// The stored place and size come back after a restart from the user's
// file; a misspelt size shows at the medium factor and is kept as written.
TEST(VideoSubtitleSettings, survivesARestart) {
    const TempDir dir;
    const QString file = dir.file(u"settings.ini"_s);
    {
        QSettingsStore store(file);
        VideoSubtitleSettings settings(store);
        // -0.3125 is -5/16, exact in binary, so the comparison after the restart can be exact too.
        settings.setSubtitleOffset(-0.3125);
        settings.setSubtitleSizeRaw(u"small"_s);
        // If this write fails, the checks after the restart would prove nothing, so the test stops
        // here.
        ASSERT_TRUE(store.sync());
    }
    {
        QSettingsStore store(file);
        VideoSubtitleSettings settings(store);
        EXPECT_EQ(settings.subtitleOffset(), -0.3125);
        EXPECT_EQ(settings.subtitleSizeRaw(), u"small"_s);
        EXPECT_EQ(settings.subtitleSizeScale(), 0.85);
        settings.setSubtitleSizeRaw(u"Smal"_s);
        ASSERT_TRUE(store.sync());
    }
    QSettingsStore store(file);
    VideoSubtitleSettings settings(store);
    EXPECT_EQ(settings.subtitleSizeRaw(), u"Smal"_s);
    EXPECT_EQ(settings.subtitleSizeScale(), 1.0);
}
