/*
 * Drives LogindSleepInhibitor over a private D-Bus daemon, with the fake logind on one connection
 * and the inhibitor on another, so calls and replies cross a real bus. A non-negative readEnd
 * shows that the inhibit call has reached the fake, and released() shows that the lock it gave out
 * is gone. Both depend on events being handled, so the tests spin the loop before they check.
 * Without logind or without a bus, what counts is the log.
 */
#include "platform/power/LogindSleepInhibitor.h"
#include "support/HangBound.h"

#include "fakes/platform/FakeLogind.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>

#include <gtest/gtest.h>


using namespace Qt::Literals::StringLiterals;

namespace {

// The bus comes first because both connections are opened from its address during initialisation.
// Qt keeps connections by name and hands the existing one back for a known name, so the destructor
// has to drop both names or the next test would get connections to a dead bus.
struct LogindBus : ::testing::Test {
    PrivateDBus bus;
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), u"logind-service"_s);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), u"logind-client"_s);

    ~LogindBus() override {
        QDBusConnection::disconnectFromBus(u"logind-service"_s);
        QDBusConnection::disconnectFromBus(u"logind-client"_s);
    }
};

} // namespace

TEST_F(LogindBus, holdsLogindsIdleLockUntilTheHoldGoes) {
    FakeLogind logind;
    ASSERT_TRUE(service.registerObject(u"/org/freedesktop/login1"_s, &logind, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(u"org.freedesktop.login1"_s));
    LogindSleepInhibitor inhibitor(client);

    auto hold = inhibitor.acquire(u"Murmurscribe is transcribing"_s);
    ASSERT_TRUE(spinUntil([&] { return logind.readEnd >= 0; }));
    EXPECT_EQ(logind.arguments, (QStringList{u"idle"_s, u"Murmurscribe"_s, u"Murmurscribe is transcribing"_s, u"block"_s}));
    // Let the reply reach the hold; the lock must stay taken.
    for (int round = 0; round < 100; ++round)
        waitForEvents(std::chrono::milliseconds(2));
    EXPECT_FALSE(logind.released());

    hold.reset();
    EXPECT_TRUE(spinUntil([&] { return logind.released(); }));
}

// A hold dropped before logind answers does not keep the lock it is given.
TEST_F(LogindBus, releasesALockThatArrivesAfterTheHoldWent) {
    FakeLogind logind;
    ASSERT_TRUE(service.registerObject(u"/org/freedesktop/login1"_s, &logind, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(u"org.freedesktop.login1"_s));
    LogindSleepInhibitor inhibitor(client);
    // The hold dies before the loop runs again, so the reply with the lock finds no owner. Waiting
    // for readEnd first makes sure a lock was really handed out.
    inhibitor.acquire(u"brief"_s).reset();
    ASSERT_TRUE(spinUntil([&] { return logind.readEnd >= 0; }));
    EXPECT_TRUE(spinUntil([&] { return logind.released(); }));
}

TEST_F(LogindBus, logsOnceWhenThereIsNoLogind) {
    LogCapture log;
    LogindSleepInhibitor inhibitor(client);
    auto first = inhibitor.acquire(u"one"_s);
    auto second = inhibitor.acquire(u"two"_s);
    const QString line = u"[LogindSleepInhibitor] inhibitor refused error=org.freedesktop.DBus.Error.ServiceUnknown; "
                         "idle sleep is not held"_s;
    ASSERT_TRUE(spinUntil([&] { return log.contains(line); }));
    // Two acquires mean two refusals. These rounds give the second one time to arrive, and the
    // count must still be 1.
    for (int round = 0; round < 50; ++round)
        waitForEvents(std::chrono::milliseconds(2));
    EXPECT_EQ(log.count(line), 1);
}

TEST(LogindSleepInhibitor, doesNothingButSaySoWithoutASystemBus) {
    LogCapture log;
    const QDBusConnection none = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"logind-none"_s);
    {
        LogindSleepInhibitor inhibitor(none);
        // Callers get a non-null hold even when nothing can be held, so they need no special case.
        EXPECT_NE(inhibitor.acquire(u"one"_s), nullptr);
        EXPECT_NE(inhibitor.acquire(u"two"_s), nullptr);
    }
    QDBusConnection::disconnectFromBus(u"logind-none"_s);
    EXPECT_EQ(log.lines(), QStringList{u"[LogindSleepInhibitor] no system bus; idle sleep is not held"_s});
}

