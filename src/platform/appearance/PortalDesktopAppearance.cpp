/*
 * Decides between dark and light from two sources: the portal's colour scheme where it states a
 * preference, otherwise the application palette. The constructor records the palette's answer,
 * installs an event filter for palette changes, subscribes to the portal's signal and then starts
 * an asynchronous read. Portal answers go through applyScheme(), palette changes straight to
 * notifyIfChanged(), which compares the new result with the last one announced and emits only on a
 * difference.
 */
#include "platform/appearance/PortalDesktopAppearance.h"

#include "core/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPortalService = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kSettingsInterface = u"org.freedesktop.portal.Settings"_s;
const QString kAppearanceNamespace = u"org.freedesktop.appearance"_s;
const QString kColorSchemeKey = u"color-scheme"_s;

// Read() of the first interface version wraps the value in one variant more
// than ReadOne() and SettingChanged do; unwrap whatever nesting arrives.
QVariant unwrapped(QVariant value) {
    // A Read() reply holding variant(variant(1)) arrives here with its outer layer already taken
    // off, so one pass yields 1; a plain 1 skips the loop.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<PortalDesktopAppearance::ColorScheme> schemeFromValue(const QVariant& raw) {
    const QVariant value = unwrapped(raw);
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // A value that is no number gives none rather than noPreference; both fall back to the
    // palette, but colorScheme() tells them apart.
    if (!ok)
        return std::nullopt;
    switch (number) {
    case 1: return PortalDesktopAppearance::ColorScheme::preferDark;
    case 2: return PortalDesktopAppearance::ColorScheme::preferLight;
    // 0, and values a later portal may add, are no preference of ours.
    default: return PortalDesktopAppearance::ColorScheme::noPreference;
    }
}

bool paletteIsDark() {
    // Without a GUI application there is no palette to ask, and the answer is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // Lightness runs from 0 to 255, split in the middle: a window colour of #303030 has 48 and
    // counts as dark, #efefef has 239 and counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QDBusConnection bus, QObject* parent)
    : DesktopAppearance(parent), m_bus(std::move(bus)) {
    // m_scheme is still empty here, so this is the palette's answer, and a later portal answer is
    // announced only if it differs.
    m_lastPrefersDark = prefersDark();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // Without a bus no read will ever finish, so the state is settled at once; the event filter
    // above still follows the palette.
    if (!m_bus.isConnected()) {
        m_settled = true;
        return;
    }
    // QtDBus finds the slot's parameter types by name, which Qt 6 knows only
    // once the type was registered.
    qRegisterMetaType<QDBusVariant>();
    // Matched on the portal's name, so only the portal itself can change the
    // appearance through this signal.
    const bool subscribed = m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, u"SettingChanged"_s, this,
                                          SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!subscribed)
        logLine(u"DesktopAppearance"_s, u"cannot follow the portal's appearance changes"_s);
    // Read after subscribing, so that a change between the two steps arrives as a signal instead
    // of being missed.
    readScheme();
}

bool PortalDesktopAppearance::prefersDark() const {
    switch (m_scheme.value_or(ColorScheme::noPreference)) {
    case ColorScheme::preferDark: return true;
    case ColorScheme::preferLight: return false;
    case ColorScheme::noPreference: break;
    }
    return paletteIsDark();
}

void PortalDesktopAppearance::readScheme() {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, u"Read"_s);
    call << kAppearanceNamespace << kColorSchemeKey;
    // Asynchronous: activating the portal can take seconds, and the windows
    // draw from the palette meanwhile.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        // Deferred because the watcher is still emitting its signal, and placed first so that the
        // error path releases it too.
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // Set before any notification, so that a slot on appearanceChanged() already sees
        // hasSettled() as true.
        m_settled = true;
        if (reply.isError()) {
            logLine(u"DesktopAppearance"_s, u"no portal colour scheme, following the palette error=%1"_s
                                                .arg(reply.error().name()));
            notifyIfChanged();
            return;
        }
        applyScheme(schemeFromValue(reply.value().variant()));
    });
}

void PortalDesktopAppearance::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    // The portal sends this signal for its other settings as well.
    if (nameSpace != kAppearanceNamespace || key != kColorSchemeKey)
        return;
    applyScheme(schemeFromValue(value.variant()));
}

void PortalDesktopAppearance::applyScheme(std::optional<ColorScheme> scheme) {
    m_scheme = scheme;
    notifyIfChanged();
}

void PortalDesktopAppearance::notifyIfChanged() {
    const bool dark = prefersDark();
    // A new scheme need not change the look: going from noPreference to preferDark over a dark
    // palette stays silent.
    if (dark == m_lastPrefersDark)
        return;
    // Stored before emitting, so that a slot that leads back here compares with the new value and
    // does not emit twice.
    m_lastPrefersDark = dark;
    Q_EMIT appearanceChanged();
}

bool PortalDesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object also sees events meant for other objects, hence the check
    // on the receiver. The event is only observed and goes on to its target.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        notifyIfChanged();
    return DesktopAppearance::eventFilter(watched, event);
}
