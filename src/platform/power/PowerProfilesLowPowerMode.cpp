/*
 * Answers whether the power-saver profile is active from values that two followers keep up to
 * date, one for each bus name of the daemon. A follower subscribes to property changes, watches
 * for a change of owner and then reads the current value, all without blocking. Replies can arrive
 * after newer news, so a generation counter decides whether a reply still counts. The question
 * itself makes no bus call; it takes the first follower that knows a profile.
 */
#include "platform/power/PowerProfilesLowPowerMode.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Named for the file: the platform library builds in batches.
namespace power_profiles_low_power_mode {

const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString kActiveProfile = u"ActiveProfile"_s;
const QString kPowerSaver = u"power-saver"_s;

struct PowerProfilesName {
    QString service;
    QString path;
    QString interface;
};

// The order is the priority, since the followers are created and asked in this order. The
// constructor indexes this table by the size of m_followers, so the two lengths must stay equal.
const PowerProfilesName kPowerProfilesNames[] = {
    {u"org.freedesktop.UPower.PowerProfiles"_s, u"/org/freedesktop/UPower/PowerProfiles"_s,
     u"org.freedesktop.UPower.PowerProfiles"_s},
    {u"net.hadess.PowerProfiles"_s, u"/net/hadess/PowerProfiles"_s, u"net.hadess.PowerProfiles"_s},
};

// The active profile under one name of the daemon: read when the name gets
// an owner, followed through its property signal, forgotten when the owner
// leaves. QtDBus delivers signals to slots only.
class PowerProfileFollower final : public QObject {
    Q_OBJECT
public:
    PowerProfileFollower(QDBusConnection bus, PowerProfilesName name)
        : m_bus(std::move(bus)), m_name(std::move(name)),
          m_watcher(m_name.service, m_bus, QDBusServiceWatcher::WatchForOwnerChange) {
        // Without a bus the profile stays empty, which the question treats like an absent daemon.
        if (!m_bus.isConnected())
            return;
        // Matched by QtDBus against whichever process owns the name.
        m_bus.connect(m_name.service, m_name.path, kPropertiesInterface, u"PropertiesChanged"_s, this,
                      SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        // Runs when the daemon appears, leaves or is replaced. The old profile is forgotten in
        // each case, and the raised generation voids a read still under way; an empty new owner
        // means there is nobody left to ask.
        connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    m_profile.reset();
                    ++m_generation;
                    if (!newOwner.isEmpty())
                        read();
                });
        // Covers a daemon that already runs, for which no owner change is reported. It follows the
        // subscription, so a change made in between still arrives as a signal.
        read();
    }
    ~PowerProfileFollower() override {
        if (m_bus.isConnected()) {
            m_bus.disconnect(m_name.service, m_name.path, kPropertiesInterface, u"PropertiesChanged"_s, this,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        }
    }

    const std::optional<QString>& profile() const { return m_profile; }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
        // The signal's interface belongs to the properties mechanism, so the first argument tells
        // whose properties changed.
        if (interface != m_name.interface)
            return;
        // The signal may carry the new value or merely list the property as invalidated. The first
        // is stored directly, the second needs a fresh read.
        if (const auto found = changed.constFind(kActiveProfile); found != changed.cend()) {
            ++m_generation;
            m_profile = found->toString();
        } else if (invalidated.contains(kActiveProfile)) {
            ++m_generation;
            read();
        }
    }

private:
    void read() {
        QDBusMessage call = QDBusMessage::createMethodCall(m_name.service, m_name.path, kPropertiesInterface, u"Get"_s);
        call << m_name.interface << kActiveProfile;
        // A daemon that is not running stays so: absent means not saving.
        call.setAutoStartService(false);
        // Example: a read starts at generation 3, then a signal stores "power-saver" and makes it
        // 4. The late reply finds 3 against 4 and leaves the stored profile alone.
        const quint64 asked = m_generation;
        auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, asked] {
            pending->deleteLater();
            // A signal or an owner change since the question is newer news.
            if (asked != m_generation)
                return;
            const QDBusPendingReply<QDBusVariant> reply = *pending;
            // An error empties the profile, which lets the follower for the other name decide.
            if (reply.isError())
                m_profile.reset();
            else
                m_profile = reply.value().variant().toString();
        });
    }

    // The bus and the name must stay declared before the watcher, because members are initialised
    // in this order and the watcher is built from both.
    QDBusConnection m_bus;
    PowerProfilesName m_name;
    QDBusServiceWatcher m_watcher;
    std::optional<QString> m_profile;
    quint64 m_generation = 0;
};

} // namespace power_profiles_low_power_mode

using power_profiles_low_power_mode::PowerProfileFollower;

PowerProfilesLowPowerMode::PowerProfilesLowPowerMode() : PowerProfilesLowPowerMode(QDBusConnection::systemBus()) {}

PowerProfilesLowPowerMode::PowerProfilesLowPowerMode(const QDBusConnection& bus) : m_bus(bus) {
    for (std::size_t i = 0; i < m_followers.size(); ++i)
        m_followers[i] = std::make_unique<PowerProfileFollower>(m_bus, power_profiles_low_power_mode::kPowerProfilesNames[i]);
}

PowerProfilesLowPowerMode::~PowerProfilesLowPowerMode() = default;

// The first known profile decides, whatever it is: "balanced" under the first name and
// "power-saver" under the second give false. The cast holds because the constructor stores nothing
// but PowerProfileFollower objects.
bool PowerProfilesLowPowerMode::isLowPowerModeEnabled() const {
    for (const std::unique_ptr<QObject>& follower : m_followers) {
        if (const std::optional<QString>& profile = static_cast<const PowerProfileFollower&>(*follower).profile())
            return *profile == power_profiles_low_power_mode::kPowerSaver;
    }
    return false;
}

#include "PowerProfilesLowPowerMode.moc"
