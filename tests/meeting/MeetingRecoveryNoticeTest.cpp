#include "meeting/MeetingRecoveryNotice.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(MeetingRecoveryNotice, showsOnceAndOnlyAfterStartup) {
    QStringList shown;
    MeetingRecoveryNotice notice([&](const QString& text) { shown.append(text); });

    notice.markPending();
    EXPECT_TRUE(shown.isEmpty());
    notice.markStartupDone();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), QStringLiteral("Recovered Meeting Recording"));
    EXPECT_FALSE(notice.pending);
    EXPECT_TRUE(notice.shownThisLaunch);

    // A second restoring pass in the same launch shows nothing more.
    notice.markPending();
    notice.markStartupDone();
    EXPECT_EQ(shown.size(), 1);
}

TEST(MeetingRecoveryNotice, followsARecoveryThatComesAfterStartup) {
    int shown = 0;
    MeetingRecoveryNotice notice([&](const QString&) { ++shown; });
    notice.markStartupDone();
    EXPECT_EQ(shown, 0);
    notice.markPending();
    EXPECT_EQ(shown, 1);
}
