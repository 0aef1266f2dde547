#pragma once

#include "platform/instance/SingleInstance.h"

#include <memory>

class LocalSocketSingleInstance;

// The program's single instance: the local one (the instance lock and its
// socket) decides which process is the primary, and the session bus, where
// there is one, is a second way to reach it. The primary serves both; a
// second launch tries the bus first, then the socket. Requests from either
// are this object's signals.
class CombinedSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    // `bus` may be null (no session bus is used at all).
    CombinedSingleInstance(std::unique_ptr<LocalSocketSingleInstance> local, std::unique_ptr<SingleInstance> bus,
                           QObject* parent = nullptr);
    ~CombinedSingleInstance() override;

    // False when another process holds the instance lock. Holding it, this
    // process is the primary even when the bus name belongs to another
    // process (one of another home on the same bus); only without a usable
    // lock does the bus decide, as it would alone.
    bool claim() override;
    // The failure names both ways: "session_bus=… local_socket=…".
    bool forwardToPrimary(const QStringList& fileURIs) override;
    bool forwardActionToPrimary(const QString& actionId) override;
    void serveDesktopActions(DesktopActionRunner runner) override;
    // The socket only: the bus name goes with the process.
    void stopServing() override;

private:
    void relay(SingleInstance& source);
    // Tries the socket, then the bus, as forwardToPrimary does.
    bool forwardEither(const std::function<bool(SingleInstance&)>& forward);

    std::unique_ptr<LocalSocketSingleInstance> m_local;
    std::unique_ptr<SingleInstance> m_bus;
};
