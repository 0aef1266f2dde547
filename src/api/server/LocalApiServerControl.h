#pragma once

#include "api/LocalApiControl.h"
#include "api/LocalApiInstance.h"
#include "api/protocol/APIEnvelope.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>

#include <QCoro/QCoroTask>

class FileOps;
class LocalAPIServer;
class LocalApiRequestHandler;
class SettingsStore;

// The local API server as the app drives it. The server runs on a thread of
// its own with an event loop; this object, on the GUI thread, queues the
// calls there, reads "localAPIEnabled" for it, and runs every request that
// passed its checks through the request handler, whose reply it hands back
// to its connection.
class LocalApiServerControl final : public QObject, public LocalApiControl {
public:
    // `baseFolder` holds the lock, the discovery file and the sockets.
    LocalApiServerControl(LocalApiInstance instance, SettingsStore& settings, FileOps& files,
                          const QString& baseFolder);
    // Shuts the server down when shutdown has not.
    ~LocalApiServerControl() override;

    void configure() override;
    void shutdown() override;
    void enable() override;
    void disable() override;

    // What requests are handed to; until one is set (or once it is cleared,
    // before it goes) they are answered "internal", "App is shutting down".
    void setRequestHandler(LocalApiRequestHandler* handler);
    const LocalApiInstance& instance() const { return m_instance; }
    // Work that `configure` starts on the global thread pool whatever the
    // switch says: the command-line helper's copy is refreshed at each
    // launch, and the copy must not hold up the GUI thread.
    void setHelperCopySync(std::function<void()> sync) { m_helperCopySync = std::move(sync); }
    // Whether the server's thread runs: only while the server has work or
    // holds something.
    bool runsServerThread() const { return m_thread.isRunning(); }

private:
    template <typename Call>
    void onServerThread(Call call);
    void endIdleServerThread(quint64 lastCall);
    void handOver(quint64 connectionId, LocalApiRequest request);
    void sendReply(quint64 connectionId, const QByteArray& reply);
    static QCoro::Task<> answer(QPointer<LocalApiServerControl> control, LocalApiRequestHandler* handler,
                                quint64 connectionId, LocalApiRequest request);

    const LocalApiInstance m_instance;
    SettingsStore& m_settings;
    QThread m_thread;
    // Lives on m_thread, which deletes it once its loop has ended at shutdown.
    LocalAPIServer* m_server = nullptr;
    // Calls posted to the server so far (this thread only).
    quint64 m_callsPosted = 0;
    LocalApiRequestHandler* m_handler = nullptr;
    std::function<void()> m_helperCopySync;
};
