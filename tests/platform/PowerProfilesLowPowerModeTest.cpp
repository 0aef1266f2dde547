#include "platform/power/PowerProfilesLowPowerMode.h"

#include "fakes/platform/FakePowerProfilesDaemon.h"

#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace power_profiles_low_power_mode_test {

// The daemon and the program on a bus of the test's own that starts no
// services, so a name nobody took stays absent.
struct PowerProfilesBus : ::testing::Test {
    PrivateDBus bus{PrivateDBus::Services::none};
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), u"profiles-service"_s);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), u"profiles-client"_s);

    ~PowerProfilesBus() override {
        QDBusConnection::disconnectFromBus(u"profiles-service"_s);
        QDBusConnection::disconnectFromBus(u"profiles-client"_s);
    }

    // Every message sent before has been handled on both sides once the
    // client's round trip to the bus returns and its events ran.
    void settle() {
        for (QDBusConnection* connection : {&service, &client}) {
            connection->call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                            u"org.freedesktop.DBus"_s, u"GetId"_s));
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(PowerProfilesBus, isOffWithoutTheDaemon) {
    ASSERT_TRUE(client.isConnected());
    PowerProfilesLowPowerMode mode(client);
    settle();
    EXPECT_FALSE(mode.isLowPowerModeEnabled());
}

TEST_F(PowerProfilesBus, followsTheActiveProfileUnderEitherName) {
    for (const FakePowerProfilesDaemon::Name& name : {FakePowerProfilesDaemon::hadess(), FakePowerProfilesDaemon::upower()}) {
        SCOPED_TRACE(name.service.toStdString());
        FakePowerProfilesDaemon daemon(service, name, u"power-saver"_s);
        ASSERT_TRUE(daemon.appear());
        PowerProfilesLowPowerMode mode(client);
        ASSERT_TRUE(spinUntil([&] { return mode.isLowPowerModeEnabled(); }));

        daemon.setProfile(u"balanced"_s);
        ASSERT_TRUE(spinUntil([&] { return !mode.isLowPowerModeEnabled(); }));
        daemon.setProfile(u"power-saver"_s);
        ASSERT_TRUE(spinUntil([&] { return mode.isLowPowerModeEnabled(); }));
        daemon.setProfile(u"performance"_s);
        ASSERT_TRUE(spinUntil([&] { return !mode.isLowPowerModeEnabled(); }));
        daemon.leave();
        settle();
    }
}

// The daemon may start after the program and may go away with the profile
// still set; gone, it saves no power.
TEST_F(PowerProfilesBus, readsADaemonThatAppearsLaterAndForgetsOneThatLeft) {
    PowerProfilesLowPowerMode mode(client);
    settle();
    FakePowerProfilesDaemon daemon(service, FakePowerProfilesDaemon::hadess(), u"power-saver"_s);
    ASSERT_TRUE(daemon.appear());
    ASSERT_TRUE(spinUntil([&] { return mode.isLowPowerModeEnabled(); }));

    daemon.leave();
    ASSERT_TRUE(spinUntil([&] { return !mode.isLowPowerModeEnabled(); }));
}

// A daemon that serves both names answers under the current one.
TEST_F(PowerProfilesBus, theCurrentNameWinsOverTheOlderOne) {
    FakePowerProfilesDaemon older(service, FakePowerProfilesDaemon::hadess(), u"balanced"_s);
    FakePowerProfilesDaemon current(service, FakePowerProfilesDaemon::upower(), u"power-saver"_s);
    ASSERT_TRUE(older.appear());
    ASSERT_TRUE(current.appear());
    PowerProfilesLowPowerMode mode(client);
    ASSERT_TRUE(spinUntil([&] { return mode.isLowPowerModeEnabled(); }));

    older.setProfile(u"power-saver"_s);
    current.setProfile(u"balanced"_s);
    ASSERT_TRUE(spinUntil([&] { return !mode.isLowPowerModeEnabled(); }));
    // Only the current name's going leaves the older one to answer.
    current.leave();
    ASSERT_TRUE(spinUntil([&] { return mode.isLowPowerModeEnabled(); }));
}

TEST(PowerProfilesLowPowerMode, isOffWithoutABus) {
    const QDBusConnection none = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"profiles-none"_s);
    {
        PowerProfilesLowPowerMode mode(none);
        EXPECT_FALSE(mode.isLowPowerModeEnabled());
    }
    QDBusConnection::disconnectFromBus(u"profiles-none"_s);
}

} // namespace power_profiles_low_power_mode_test
