/*
 * Tests how PortalDesktopAppearance decides between dark and light: from the colour scheme of a
 * fake desktop portal on a private bus, or from the application palette when the portal has no
 * preference or there is none. Each test sets the palette first, because it is the fallback, and
 * then changes the scheme or the palette and counts appearanceChanged. Portal signals need the
 * event loop; the palette checks run without it.
 */
#include "platform/appearance/PortalDesktopAppearance.h"

#include "support/FakeAppearancePortal.h"
#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The application palette for the length of a test: its window colour is
// what decides without a portal answer.
class ScopedWindowColour {
public:
    // Copies the palette in force and puts it back at the end of the scope, so nested instances
    // undo each other in the right order.
    explicit ScopedWindowColour(const QColor& window) : m_saved(QGuiApplication::palette()) {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }
    ~ScopedWindowColour() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

} // namespace

TEST(PortalDesktopAppearance, readsEachColourSchemeTheDesktopPublishes) {
    // With a dark palette, scheme 2 can read as light just by the portal's word.
    const ScopedWindowColour darkPalette(QColor(30, 30, 30));
    struct Case {
        uint scheme;
        bool dark;
    };
    // 0 is no preference: the palette (dark here) decides.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(c.scheme);
        AppearancePortalSession session(c.scheme);
        ASSERT_TRUE(session.start());
        EXPECT_EQ(session.appearance->prefersDark(), c.dark);
        EXPECT_EQ(session.portal.reads(), 1);
    }
}

TEST(PortalDesktopAppearance, followsTheSchemeThePortalAnnounces) {
    const ScopedWindowColour lightPalette(QColor(240, 240, 240));
    AppearancePortalSession session(2);
    ASSERT_TRUE(session.start());
    FakeAppearancePortal& portal = session.portal;
    PortalDesktopAppearance& appearance = *session.appearance;
    // The spy starts after the session has, so what the first read brings is not counted.
    QSignalSpy changes(&appearance, &DesktopAppearance::appearanceChanged);

    portal.setScheme(1);
    ASSERT_TRUE(spinUntil([&] { return appearance.prefersDark(); }));
    EXPECT_EQ(changes.count(), 1);

    // Another setting, then the same look again: no change to report.
    portal.announceOtherSetting();
    portal.setScheme(1);
    // Scheme 0 hands the decision to the light palette, which turns dark into light. Signals from
    // one sender keep their order, so once this change is seen the two before it have been
    // handled, and the count of 2 shows that they reported nothing.
    portal.setScheme(0);
    ASSERT_TRUE(spinUntil([&] { return !appearance.prefersDark(); }));
    EXPECT_EQ(changes.count(), 2);
}

TEST(PortalDesktopAppearance, ignoresASettingChangedThatDoesNotComeFromThePortal) {
    const ScopedWindowColour lightPalette(QColor(240, 240, 240));
    AppearancePortalSession session(2);
    ASSERT_TRUE(session.start());
    FakeAppearancePortal& portal = session.portal;
    PortalDesktopAppearance& appearance = *session.appearance;
    const PrivateDBus& bus = session.bus;

    QSignalSpy changes(&appearance, &DesktopAppearance::appearanceChanged);
    QDBusConnection impostor = QDBusConnection::connectToBus(bus.address(), u"impostor"_s);
    // Path, interface, member and arguments are those of a real announcement. The sender's bus
    // name is all that differs.
    QDBusMessage forged = QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                                     u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
    forged << u"org.freedesktop.appearance"_s << u"color-scheme"_s << QVariant::fromValue(QDBusVariant(1u));
    impostor.send(forged);
    // A round trip through the bus: the daemon has routed the forged signal
    // before anything the portal sends next.
    ASSERT_TRUE(impostor.interface()->isServiceRegistered(u"org.freedesktop.portal.Desktop"_s).value());
    // Had the forged dark been taken, these would be two more changes.
    portal.setScheme(0);
    // Scheme 0 keeps the look light through the palette, so nothing is reported; scheme 1 then
    // gives the single change. With the forged signal taken, the look would go dark, light, dark:
    // three changes.
    portal.setScheme(1);
    ASSERT_TRUE(spinUntil([&] { return appearance.prefersDark(); }));
    EXPECT_EQ(changes.count(), 1);
    QDBusConnection::disconnectFromBus(u"impostor"_s);
}

TEST(PortalDesktopAppearance, withoutAPortalThePaletteDecidesAndItsChangesNotify) {
    PrivateDBus bus;
    const ScopedWindowColour lightPalette(QColor(240, 240, 240));
    PortalDesktopAppearance appearance(QDBusConnection::connectToBus(bus.address(), u"portal-less-client"_s));
    // The result of asking a bus without a portal comes later, so the test waits until the object
    // has settled before it trusts the palette's answer.
    ASSERT_TRUE(spinUntil([&] { return appearance.hasSettled(); }));
    EXPECT_FALSE(appearance.prefersDark());
    EXPECT_EQ(appearance.colorScheme(), std::nullopt);

    QSignalSpy changes(&appearance, &DesktopAppearance::appearanceChanged);
    {
        const ScopedWindowColour darkPalette(QColor(20, 20, 20));
        // No events are processed between setting the palette and these checks, so the
        // notification has to come during the palette change itself.
        EXPECT_TRUE(appearance.prefersDark());
        EXPECT_EQ(changes.count(), 1);
    }
    // Leaving the block restored the light palette, which is the second change.
    EXPECT_EQ(changes.count(), 2);
    QDBusConnection::disconnectFromBus(u"portal-less-client"_s);
}

TEST(PortalDesktopAppearance, aDisconnectedBusSettlesOnThePalette) {
    const ScopedWindowColour darkPalette(QColor(20, 20, 20));
    // This constructor looks a connection up by name and opens none, so an unknown name gives a
    // disconnected one. The object must be settled as soon as it is built, as no reply will ever
    // come.
    PortalDesktopAppearance appearance(QDBusConnection(u"never-connected"_s));
    EXPECT_TRUE(appearance.hasSettled());
    EXPECT_TRUE(appearance.prefersDark());
}
