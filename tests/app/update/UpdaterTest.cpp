/*
 * Tests when the updater asks for its feed: after launch, at its regular interval, with odd stored
 * times, with checks turned off, and with no server or no usable key. Most cases use Scheduled,
 * which serves an empty feed and counts requests while the fake clock is moved. Due times are
 * probed from both sides, one second before and then exactly on time, so a check that comes early
 * fails as surely as one that comes late. Where the updater must stay off, the clock is moved
 * directly, because there is no session whose end could be awaited.
 */
#include "platform/update/Updater.h"

#include "app/update/UpdateHarness.h"
#include "fakes/platform/FakeUpdateTransport.h"
#include "platform/update/UpdaterError.h"
#include "platform/update/UpdaterSettings.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QUrl kHost(u"https://updates.example.com"_s);
const QUrl kFeed(u"https://updates.example.com/appcast.xml"_s);

// The updater's schedule over an in-memory feed that offers nothing newer.
struct Scheduled {
    Scheduled() { transport.serve(kFeed, appcastXml({})); }

    // Counts requests of any kind. As the feed offers nothing newer, no download follows a check,
    // so one request stands for one check.
    int checks() const { return static_cast<int>(transport.requested.size()); }
    // Settling after the clock has moved lets a check that fell due finish before the test counts
    // it, and before the next step.
    void advance(std::chrono::milliseconds step) {
        harness.clock.advance(step);
        harness.settle();
    }

    // Declared before the harness, which keeps a reference to it.
    FakeUpdateTransport transport;
    UpdateHarness harness{transport, kHost};
};

} // namespace

TEST(Updater, checksShortlyAfterTheStartAndThenDaily) {
    Scheduled s;
    s.harness.updater().start();
    EXPECT_TRUE(s.harness.updater().canCheckForUpdates());
    s.advance(Updater::kLaunchCheckDelay - 1s);
    EXPECT_EQ(s.checks(), 0);
    s.advance(1s);
    EXPECT_EQ(s.checks(), 1);
    // The second check is due one interval after the first, not one interval after the start.
    s.advance(Updater::kUpdateCheckInterval - 1s);
    EXPECT_EQ(s.checks(), 1);
    s.advance(1s);
    EXPECT_EQ(s.checks(), 2);
    // Automatic checks that find nothing stay silent.
    EXPECT_EQ(s.harness.dialogs.count(), 0);
}

TEST(Updater, aRecentCheckOfAnEarlierRunCountsAndAClockSetBackWaitsOneInterval) {
    struct Case {
        const char* name;
        double lastCheckAgoSeconds;
        std::chrono::milliseconds firstCheck;
    };
    // Times are counted from the start. An hour already gone is taken off the interval; an overdue
    // check still waits for the launch delay. For a time one hour ahead, plain subtraction would
    // give the interval plus an hour, and a clock set back by years would stop checks for years,
    // so the wait is held to one interval.
    const Case cases[] = {
        {"an hour ago", 3600.0, Updater::kUpdateCheckInterval - 1h},
        {"two days ago", 2 * 86400.0, Updater::kLaunchCheckDelay},
        {"an hour in the future", -3600.0, Updater::kUpdateCheckInterval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduled s;
        // Stored before start(), so that the updater finds it there as if an earlier run had left
        // it.
        UpdaterSettings::lastUpdateCheckTime.write(s.harness.settings,
                                                   s.harness.clock.nowSeconds() - c.lastCheckAgoSeconds);
        s.harness.updater().start();
        s.advance(c.firstCheck - 1s);
        EXPECT_EQ(s.checks(), 0);
        s.advance(1s);
        EXPECT_EQ(s.checks(), 1);
    }
}

// A stored time that is no number says nothing about an earlier check.
TEST(Updater, aLastCheckTimeThatIsNoNumberCountsAsNeverChecked) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        std::chrono::milliseconds firstCheck;
    };
    // A new FakeClock stands in for the harness's own, which has not been moved either when the
    // updater starts.
    const double now = FakeClock().nowSeconds();
    // The values come both as doubles and as the text an INI file gives back. NaN needs its own
    // row because every ordered comparison with it is false, so it can slip through a range check.
    // The finite rows show that ordinary times still count: one a day ahead waits a full interval,
    // one a day old is due and waits only for the launch delay.
    const Case cases[] = {
        {"NaN", QVariant(kNaN), Updater::kLaunchCheckDelay},
        {"NaN as INI text", QVariant(u"nan"_s), Updater::kLaunchCheckDelay},
        {"+inf", QVariant(kInfinity), Updater::kLaunchCheckDelay},
        {"+inf as INI text", QVariant(u"inf"_s), Updater::kLaunchCheckDelay},
        {"-inf", QVariant(-kInfinity), Updater::kLaunchCheckDelay},
        {"a day in the future", QVariant(now + 86400.0), Updater::kUpdateCheckInterval},
        {"a day old", QVariant(now - 86400.0), Updater::kLaunchCheckDelay},
        {"absent", std::nullopt, Updater::kLaunchCheckDelay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduled s;
        // Seeding by name puts in the raw value, text included; the absent case leaves the key out
        // altogether.
        if (c.stored)
            s.harness.settings.seed(UpdaterSettings::lastUpdateCheckTime.name, *c.stored);
        s.harness.updater().start();
        s.advance(c.firstCheck - 1s);
        EXPECT_EQ(s.checks(), 0);
        s.advance(1s);
        EXPECT_EQ(s.checks(), 1);
    }
}

// Settings that could not be read say nothing about the user's choice, and
// the default would send a new device identifier.
TEST(Updater, whileTheSettingsCouldNotBeReadOnlyTheUserChecksAndNoIdentifierIsMade) {
    using ReadState = SettingsStore::ReadState;
    const QString offLine = u"[Updater] automatic update checks are off: the settings could not be read"_s;
    for (const ReadState state : {ReadState::unreadable, ReadState::garbled}) {
        SCOPED_TRACE(static_cast<int>(state));
        Scheduled s;
        s.harness.settings.setReadState(state);
        LogCapture log;
        s.harness.updater().start();
        EXPECT_EQ(log.count(offLine), 1);
        EXPECT_FALSE(s.harness.updater().automaticallyChecksForUpdates());
        // Long enough for the launch check and several regular ones to have shown up.
        s.advance(Updater::kUpdateCheckInterval * 3);
        EXPECT_EQ(s.checks(), 0);

        s.harness.updater().checkForUpdates();
        // Nothing runs the event loop in between, so the request must go out within
        // checkForUpdates() itself. The assertion stops the test here because first() needs a
        // non-empty list.
        ASSERT_EQ(s.checks(), 1);
        EXPECT_FALSE(QUrlQuery(s.transport.requested.first()).hasQueryItem(u"t"_s));
        // Answers the dialog that a check by the user ends in, so that settle() can see the
        // session finish.
        s.harness.dialogs.press(0);
        s.harness.settle();
        EXPECT_FALSE(s.harness.settings.contains(u"analyticsDeviceId"_s));
        // Being off is a state of this run only. Writing it would replace a choice that may still
        // be intact in the file.
        EXPECT_FALSE(s.harness.settings.writes().contains(UpdaterSettings::automaticallyChecksForUpdates.name));

        // The user's own choice counts again.
        s.harness.updater().setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(s.harness.updater().automaticallyChecksForUpdates());
        s.advance(Updater::kUpdateCheckInterval);
        ASSERT_EQ(s.checks(), 2);
        EXPECT_TRUE(QUrlQuery(s.transport.requested.last()).hasQueryItem(u"t"_s));
        // Still one: neither the later checks nor the user's choice repeats the line.
        EXPECT_EQ(log.count(offLine), 1);
    }
}

TEST(Updater, settingsThatWereReadLeaveAutomaticChecksAsStored) {
    Scheduled s;
    LogCapture log;
    s.harness.updater().start();
    EXPECT_TRUE(s.harness.updater().automaticallyChecksForUpdates());
    // Matches the start of the line only, so being switched off for any other reason would fail
    // here too.
    EXPECT_EQ(log.countStartingWith(u"[Updater] automatic update checks are off"_s), 0);
    s.advance(Updater::kLaunchCheckDelay);
    EXPECT_EQ(s.checks(), 1);
}

TEST(Updater, withAutomaticChecksOffOnlyTheUserChecksAndNoIdentifierIsSent) {
    Scheduled s;
    s.harness.updater().setAutomaticallyChecksForUpdates(false);
    s.harness.updater().start();
    s.advance(Updater::kUpdateCheckInterval * 3);
    EXPECT_EQ(s.checks(), 0);

    s.harness.updater().checkForUpdates();
    ASSERT_EQ(s.checks(), 1);
    EXPECT_FALSE(QUrlQuery(s.transport.requested.first()).hasQueryItem(u"t"_s));
    EXPECT_FALSE(s.harness.settings.contains(u"analyticsDeviceId"_s));

    s.harness.dialogs.press(0);
    s.harness.settle();
    // No clock time passes between the user's check and this switch, so the next automatic check
    // is due one interval after both.
    s.harness.updater().setAutomaticallyChecksForUpdates(true);
    s.advance(Updater::kUpdateCheckInterval);
    ASSERT_EQ(s.checks(), 2);
    EXPECT_TRUE(QUrlQuery(s.transport.requested.last()).hasQueryItem(u"t"_s));
}

// A build from source: no server and no key. Nothing is asked of the
// network, no identifier is made and nothing is shown, whatever is asked.
TEST(Updater, withoutAnUpdateServerNeverAsksTheNetwork) {
    FakeUpdateTransport transport;
    transport.serve(kFeed, appcastXml({}));
    UpdateHarness harness(transport, QUrl());
    // Set but empty, so the harness does not put its own test key in its place.
    harness.publicKey = QByteArray();
    LogCapture log;
    EXPECT_NO_THROW(harness.updater().start());
    EXPECT_FALSE(harness.updater().isStarted());
    EXPECT_FALSE(harness.updater().canCheckForUpdates());
    EXPECT_EQ(log.lines(), QStringList{u"[Updater] this build has no update server: updates are off"_s});

    harness.updater().checkForUpdates();
    // Turning checks off and on again must not start the schedule by a side door.
    harness.updater().setAutomaticallyChecksForUpdates(false);
    harness.updater().setAutomaticallyChecksForUpdates(true);
    // Events are sent by hand here: settle() waits until a check is possible, which never happens
    // without a server.
    harness.clock.advance(Updater::kUpdateCheckInterval * 3);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(transport.requested.isEmpty());
    EXPECT_FALSE(harness.settings.contains(u"analyticsDeviceId"_s));
    EXPECT_EQ(harness.dialogs.count(), 0);
    EXPECT_TRUE(harness.phases.isEmpty());
}

TEST(Updater, doesNotStartWithoutAUsableKeyAndThenNeverChecks) {
    // The server is known here, so a key that is empty or of the wrong length is an error that
    // start() throws, not the quiet off state of a build without a server.
    for (const QByteArray& key : {QByteArray(), QByteArray(31, 'k')}) {
        SCOPED_TRACE(key.size());
        Scheduled s;
        s.harness.publicKey = key;
        try {
            s.harness.updater().start();
            // Records the failure without leaving the loop, so the other key is still tried.
            ADD_FAILURE() << "started";
        } catch (const UpdaterError& error) {
            EXPECT_EQ(error.kind(), UpdaterError::Kind::noSigningKey);
        }
        EXPECT_FALSE(s.harness.updater().canCheckForUpdates());
        s.harness.updater().checkForUpdates();
        s.harness.clock.advance(Updater::kUpdateCheckInterval * 2);
        EXPECT_EQ(s.checks(), 0);
    }
}
