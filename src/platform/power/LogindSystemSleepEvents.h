#pragma once

#include "platform/power/SystemSleepEvents.h"

#include <QDBusConnection>

#include <map>
#include <memory>
#include <mutex>

class QObject;

// systemd-logind's PrepareForSleep signal (true before sleep, false after
// wake) and its "sleep" inhibitor lock in mode "delay", held as the file
// descriptor logind hands out. Without a system bus or logind (containers,
// CI) no events arrive and holds do nothing, which is logged once.
class LogindSystemSleepEvents final : public SystemSleepEvents {
public:
    // On the system bus.
    LogindSystemSleepEvents();
    explicit LogindSystemSleepEvents(const QDBusConnection& bus);
    ~LogindSystemSleepEvents() override;

    int addListener(Listener listener) override;
    void removeListener(int token) override;
    std::unique_ptr<DelayHold> holdSleepDelay(const QString& reason) override;

    struct Shared;

private:
    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_receiver;
    std::shared_ptr<Shared> m_shared;
};
