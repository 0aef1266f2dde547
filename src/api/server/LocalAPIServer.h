#pragma once

#include "api/LocalApiInstance.h"
#include "api/protocol/APIEnvelope.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class FileOps;
class LocalApiConnection;
class QSocketNotifier;
class QTimer;
struct DiscoveryInfo;

// The local API's server: the ownership lock that decides which instance
// serves, the discovery file that tells clients where, the listening socket
// and its connections, and the sweep of sockets that exited instances left
// behind. Everything of it runs on the one thread it lives on; its owner
// queues the calls there.
class LocalAPIServer final : public QObject {
public:
    // Takes a request that passed its checks, with the connection its
    // reply goes to through deliverReply. Called on the server's thread;
    // returns at once.
    using Dispatch = std::function<void(quint64 connectionId, LocalApiRequest request)>;

    static constexpr std::chrono::milliseconds kOwnershipRetryInterval{1000};
    static constexpr std::chrono::milliseconds kOwnershipDriftInterval{2000};

    LocalAPIServer(LocalApiInstance instance, FileOps& files, const QString& baseFolder, Dispatch dispatch);
    ~LocalAPIServer() override;

    const LocalApiInstance& instance() const { return m_instance; }
    QString socketPath() const;

    // "localAPIEnabled" as its owner last read it: the settings are not
    // read on this thread.
    void setEnabledSetting(bool enabled);
    // Sweeps, then starts (the setting on) or publishes apiEnabled false.
    void configure(bool enabled);
    void start();
    void stop(bool removeDiscovery);
    void deliverReply(quint64 connectionId, const QByteArray& reply);
    // Neither listening nor holding the lock, a connection or a wait for the
    // lock: nothing of its own needs its thread's loop.
    bool holdsNothing() const;

    // For the connections.
    void dispatch(quint64 connectionId, LocalApiRequest request);
    void removeConnectionLater(quint64 connectionId);
    // A connection's unfinished input goes from `from` to `to` bytes. False,
    // and nothing counted, when the growth would take the connections past
    // LocalApiConnection::kMaximumInputBytesOfAllConnections together.
    bool changeHeldInput(qsizetype from, qsizetype to);

private:
    // Logs the failure after `failurePrefix` unless it is empty.
    bool ensureBaseFolder(const QString& failurePrefix);
    bool acquireOwnershipLock();
    void releaseOwnershipLock();
    void waitForOwnership();
    void startOwnershipMonitor();
    void checkOwnershipDrift();
    void runStartFailureTail();
    std::optional<DiscoveryInfo> readDiscovery() const;
    bool discoveryNamesThisInstance() const;
    void publishDiscovery(bool apiEnabled);
    void publishDisabledDiscovery();
    void removeOwnedDiscovery();
    void sweepStaleEndpoints();
    void acceptPendingConnections();
    void removeConnection(quint64 connectionId);

    const LocalApiInstance m_instance;
    FileOps& m_files;
    const QString m_baseFolder;
    Dispatch m_dispatch;
    bool m_enabledSetting = false;
    int m_listenerFd = -1;
    int m_ownershipLockFd = -1;
    QTimer* m_ownershipRetry = nullptr;
    QTimer* m_ownershipMonitor = nullptr;
    QSocketNotifier* m_acceptNotifier = nullptr;
    std::map<quint64, LocalApiConnection*> m_connections;
    quint64 m_nextConnectionId = 1;
    qsizetype m_heldInput = 0;
};
