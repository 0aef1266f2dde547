/*
 * Checks both directions of LogindSystemSleepEvents on a private D-Bus daemon: signals coming from
 * a fake logind to the listeners, and delay locks requested from it. The fixture puts the fake on
 * the bus before a test body runs, and each test then builds its own events object on the client
 * connection. Signals and replies arrive through the event loop, hence the spinning before each
 * check.
 */
#include "platform/power/LogindSystemSleepEvents.h"

#include "fakes/platform/FakeLogind.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>


using namespace Qt::Literals::StringLiterals;

namespace {

struct LogindSleepBus : ::testing::Test {
    PrivateDBus bus;
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), u"sleep-service"_s);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), u"sleep-client"_s);
    FakeLogind logind;

    LogindSleepBus() {
        // Exporting the slots lets the client call the fake; exporting the signals makes an emit
        // on the object go out on the bus.
        service.registerObject(u"/org/freedesktop/login1"_s, &logind,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        service.registerService(u"org.freedesktop.login1"_s);
    }
    ~LogindSleepBus() override {
        QDBusConnection::disconnectFromBus(u"sleep-service"_s);
        QDBusConnection::disconnectFromBus(u"sleep-client"_s);
    }
};

} // namespace

TEST_F(LogindSleepBus, announcesSleepAndWakeFromPrepareForSleep) {
    LogindSystemSleepEvents events(client);
    std::vector<SystemSleepEvents::Event> seen;
    const int token = events.addListener([&](SystemSleepEvents::Event event) { seen.push_back(event); });
    // D-Bus does not replay signals, so the subscription has to be in place by now. True must
    // arrive as willSleep and false as didWake; waiting after each emit pins the order.
    Q_EMIT logind.PrepareForSleep(true);
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    Q_EMIT logind.PrepareForSleep(false);
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector {SystemSleepEvents::Event::willSleep, SystemSleepEvents::Event::didWake}));
    events.removeListener(token);
    Q_EMIT logind.PrepareForSleep(true);
    // A round trip to the bus: the signal has been handled by then.
    service.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                u"org.freedesktop.DBus"_s, u"GetId"_s));
    // The service's call came first, so the daemon already has the signal when this one is made,
    // and the reply queues behind the signal on the client's connection. The other way round, the
    // signal could still be on its way when the count is checked.
    client.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                               u"org.freedesktop.DBus"_s, u"GetId"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(LogindSleepBus, holdsADelayLockUntilTheHoldGoes) {
    LogindSystemSleepEvents events(client);
    auto hold = events.holdSleepDelay(u"Finishing a recording"_s);
    ASSERT_TRUE(spinUntil([&] { return logind.readEnd >= 0; }));
    // The lock is on sleep and of the delay kind: logind waits a limited time for it, whereas a
    // block lock would forbid sleep outright.
    EXPECT_EQ(logind.arguments, (QStringList {u"sleep"_s, u"Murmurscribe"_s, u"Finishing a recording"_s, u"delay"_s}));
    for (int round = 0; round < 50; ++round)
        waitForEvents(std::chrono::milliseconds(2));
    EXPECT_FALSE(logind.released());
    hold.reset();
    EXPECT_TRUE(spinUntil([&] { return logind.released(); }));
}

TEST(LogindSystemSleepEvents, doesNothingButSaySoOnceWithoutASystemBus) {
    LogCapture log;
    const QDBusConnection none = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"sleep-none"_s);
    {
        LogindSystemSleepEvents events(none);
        EXPECT_NE(events.holdSleepDelay(u"one"_s), nullptr);
        EXPECT_NE(events.holdSleepDelay(u"two"_s), nullptr);
    }
    QDBusConnection::disconnectFromBus(u"sleep-none"_s);
    // The whole log is compared, so a second line from the second hold or from the destructor
    // would fail too.
    EXPECT_EQ(log.lines(), QStringList {u"[LogindSystemSleepEvents] no system bus; sleep and wake are not seen and sleep "
                                        "is not delayed"_s});
}

