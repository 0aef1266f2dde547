#pragma once

#include "platform/power/LowPowerMode.h"

#include <QDBusConnection>

#include <array>
#include <memory>

class QObject;

// Low-power mode is power-profiles-daemon's active profile "power-saver".
// The daemon's current name (org.freedesktop.UPower.PowerProfiles) wins
// over its older one (net.hadess.PowerProfiles) when both answer. The
// profile is read when the daemon appears on the bus and followed through
// PropertiesChanged; without the daemon (or a system bus) the answer is
// false. The daemon is never started for the question. GUI thread: the
// object must live on the thread that asks.
class PowerProfilesLowPowerMode final : public LowPowerMode {
public:
    // On the system bus.
    PowerProfilesLowPowerMode();
    explicit PowerProfilesLowPowerMode(const QDBusConnection& bus);
    ~PowerProfilesLowPowerMode() override;
    PowerProfilesLowPowerMode(const PowerProfilesLowPowerMode&) = delete;
    PowerProfilesLowPowerMode& operator=(const PowerProfilesLowPowerMode&) = delete;

    bool isLowPowerModeEnabled() const override;

private:
    QDBusConnection m_bus;
    // One follower per name of the daemon, current name first.
    std::array<std::unique_ptr<QObject>, 2> m_followers;
};
