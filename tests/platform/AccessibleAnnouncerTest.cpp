#include "platform/accessibility/AccessibleAnnouncer.h"

#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/PrivateDesktopSession.h"
#include "support/PrivateXvfb.h"
#include "support/SpinUntil.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The session's accessibility bus service as a desktop offers it: the status
// a screen reader sets, and the address of the bus it listens on (this same
// private bus). Records the calls it answered.
class FakeAccessibilityBusService final : public QDBusVirtualObject {
public:
    FakeAccessibilityBusService(const QString& busAddress, bool screenReaderEnabled)
        : m_address(busAddress), m_screenReaderEnabled(screenReaderEnabled),
          m_connection(QDBusConnection::connectToBus(busAddress, u"fake-a11y-bus"_s)) {
        m_connection.registerVirtualObject(u"/org/a11y/bus"_s, this);
        m_connection.registerService(u"org.a11y.Bus"_s);
    }
    ~FakeAccessibilityBusService() override {
        m_connection.unregisterService(u"org.a11y.Bus"_s);
        m_connection.unregisterObject(u"/org/a11y/bus"_s);
        QDBusConnection::disconnectFromBus(u"fake-a11y-bus"_s);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append(message.member());
        if (message.interface() == u"org.a11y.Bus"_s && message.member() == u"GetAddress"_s)
            return connection.send(message.createReply(m_address));
        if (message.interface() == u"org.freedesktop.DBus.Properties"_s && message.member() == u"Get"_s)
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_screenReaderEnabled))));
        return false;
    }

    QStringList calls;

private:
    QString m_address;
    bool m_screenReaderEnabled;
    QDBusConnection m_connection;
};

// The announcer in a program of its own on a private X server and session
// bus, where Qt's AT-SPI bridge runs as on a desktop; its printed lines.
QStringList announceInChild(const PrivateXvfb& display, const PrivateDBus& bus, const QStringList& arguments) {
    QProcess child;
    QProcessEnvironment environment = privateDesktopEnvironment(display, bus);
    environment.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ACCESSIBLE_ANNOUNCER_CHILD_PATH), arguments);
    // The fake bus service answers the child from this event loop.
    EXPECT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

int* g_seenEventCount = nullptr;

void countAccessibilityEvent(QAccessibleEvent*) {
    if (g_seenEventCount)
        ++*g_seenEventCount;
}

} // namespace

TEST(AccessibleAnnouncer, postsEachTextOnItsHiddenNotificationItemWhileAScreenReaderRuns) {
    PrivateXvfb display;
    PrivateDBus bus;
    FakeAccessibilityBusService service(bus.address(), true);

    const QStringList lines =
        announceInChild(display, bus, {u"90"_s, u"Recording started"_s, u"50"_s, u"3 results"_s});

    const int notification = static_cast<int>(QAccessible::Notification);
    const QStringList expected{
        u"running=1"_s,
        u"NameChanged announcement role=%1 priority=90 text=Recording started"_s.arg(notification),
        u"ObjectShow announcement role=%1 priority=90 text=Recording started"_s.arg(notification),
        u"NameChanged announcement role=%1 priority=50 text=3 results"_s.arg(notification),
        u"ObjectShow announcement role=%1 priority=50 text=3 results"_s.arg(notification),
        u"done"_s,
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(service.calls.contains(u"GetAddress"_s)) << service.calls.join(u' ').toStdString();
}

TEST(AccessibleAnnouncer, postsNothingWhenTheDesktopReportsNoScreenReader) {
    PrivateXvfb display;
    PrivateDBus bus;
    FakeAccessibilityBusService service(bus.address(), false);

    const QStringList lines = announceInChild(display, bus, {u"--no-wait"_s, u"90"_s, u"Recording started"_s});

    EXPECT_EQ(lines, (QStringList{u"running=0"_s, u"done"_s}));
    // The bridge did ask, and found no reader.
    EXPECT_TRUE(service.calls.contains(u"Get"_s)) << service.calls.join(u' ').toStdString();
}

// The offscreen platform has no accessibility bridge at all, so Qt's
// accessibility never turns active there.
TEST(AccessibleAnnouncer, postsNothingOnAPlatformWithoutAccessibility) {
    int seen = 0;
    g_seenEventCount = &seen;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(countAccessibilityEvent);
    {
        AccessibleAnnouncer announcer;
        EXPECT_FALSE(announcer.isScreenReaderRunning());
        announcer.post(u"Recording started"_s, AnnouncementPriority::high);
    }
    QAccessible::installUpdateHandler(previous);
    g_seenEventCount = nullptr;
    EXPECT_EQ(seen, 0);
}
