#pragma once

#include "platform/power/SleepInhibitor.h"

#include <QDBusConnection>

// systemd-logind's inhibitor lock for idle ("idle", mode "block"), held as
// the file descriptor logind hands out. Where there is no system bus or no
// logind (containers, CI) a hold does nothing, which is logged once.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    // On the system bus.
    LogindSleepInhibitor();
    explicit LogindSleepInhibitor(const QDBusConnection& bus);

    std::unique_ptr<Hold> acquire(const QString& reason) override;

private:
    QDBusConnection m_bus;
    // Shared with replies that may arrive after this object is gone.
    std::shared_ptr<bool> m_unavailableLogged = std::make_shared<bool>(false);
};
