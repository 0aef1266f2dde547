#include "api/server/LocalApiServerControl.h"

#include "api/LocalApiRequestHandler.h"
#include "api/LocalApiSettings.h"
#include "api/server/LocalAPIServer.h"
#include "core/Error.h"
#include "core/Log.h"

#include <QThreadPool>

using namespace Qt::Literals::StringLiterals;

LocalApiServerControl::LocalApiServerControl(LocalApiInstance instance, SettingsStore& settings, FileOps& files,
                                             const QString& baseFolder)
    : m_instance(std::move(instance)), m_settings(settings) {
    // Called on the server's thread: the request crosses to this one.
    auto dispatch = [this](quint64 connectionId, LocalApiRequest request) {
        QMetaObject::invokeMethod(
            this, [this, connectionId, request = std::move(request)] { handOver(connectionId, request); },
            Qt::QueuedConnection);
    };
    m_server = new LocalAPIServer(m_instance, files, baseFolder, std::move(dispatch));
    // The thread starts with the first call for the server and ends each
    // time the server is left holding nothing (the API off, no connection,
    // no lock, no wait for one): calls posted meanwhile wait for its next run.
    m_server->moveToThread(&m_thread);
    m_thread.setObjectName(u"LocalAPI"_s);
}

LocalApiServerControl::~LocalApiServerControl() {
    shutdown();
}

template <typename Call>
void LocalApiServerControl::onServerThread(Call call) {
    if (!m_server)
        return;
    if (!m_thread.isRunning())
        m_thread.start();
    const quint64 posted = ++m_callsPosted;
    QPointer<LocalApiServerControl> control(this);
    QMetaObject::invokeMethod(
        m_server,
        [server = m_server, call = std::move(call), control, posted] {
            call(*server);
            if (server->holdsNothing())
                QMetaObject::invokeMethod(
                    control, [control, posted] { control->endIdleServerThread(posted); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Only on this thread, which makes every call: none was posted after the one
// that left the server holding nothing, so the thread's loop has none waiting.
void LocalApiServerControl::endIdleServerThread(quint64 lastCall) {
    if (!m_server || lastCall != m_callsPosted)
        return;
    m_thread.quit();
    m_thread.wait();
}

void LocalApiServerControl::configure() {
    const bool enabled = LocalApiSettings::localAPIEnabled.read(m_settings);
    onServerThread([enabled](LocalAPIServer& server) { server.configure(enabled); });
    if (m_helperCopySync)
        QThreadPool::globalInstance()->start(m_helperCopySync);
}

void LocalApiServerControl::enable() {
    const bool enabled = LocalApiSettings::localAPIEnabled.read(m_settings);
    onServerThread([enabled](LocalAPIServer& server) {
        server.setEnabledSetting(enabled);
        server.start();
    });
}

void LocalApiServerControl::disable() {
    const bool enabled = LocalApiSettings::localAPIEnabled.read(m_settings);
    onServerThread([enabled](LocalAPIServer& server) {
        server.setEnabledSetting(enabled);
        server.stop(false);
    });
}

void LocalApiServerControl::shutdown() {
    if (!m_server)
        return;
    if (!m_thread.isRunning())
        m_thread.start();
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    // The quit path waits for the removal of this instance's files; the
    // server's thread never waits for this one, so this cannot deadlock.
    QMetaObject::invokeMethod(m_server, [server = m_server] { server->stop(true); }, Qt::BlockingQueuedConnection);
    m_server = nullptr;
    m_thread.quit();
    m_thread.wait();
}

void LocalApiServerControl::setRequestHandler(LocalApiRequestHandler* handler) {
    m_handler = handler;
}

void LocalApiServerControl::handOver(quint64 connectionId, LocalApiRequest request) {
    if (!m_server)
        return;
    if (!m_handler) {
        sendReply(connectionId, APIEnvelope::encodeErrorResponse(request.head.id, APIErrorCode::internal,
                                                                  u"App is shutting down"_s));
        return;
    }
    answer(this, m_handler, connectionId, std::move(request));
}

// Nobody awaits this task, so nothing may escape it; the handler's contract
// is to answer every request, and a connection whose request went
// unanswered would hold one of its places for good.
QCoro::Task<> LocalApiServerControl::answer(QPointer<LocalApiServerControl> control, LocalApiRequestHandler* handler,
                                            quint64 connectionId, LocalApiRequest request) {
    const qint64 id = request.head.id;
    QByteArray reply;
    try {
        QCoro::Task<QByteArray> handling = handler->handle(std::move(request));
        reply = co_await std::move(handling);
    } catch (const std::exception& error) {
        logLine(u"LocalAPI", u"A request handler failed: "_s + errorLogValue(std::current_exception()));
        reply = APIEnvelope::encodeErrorResponse(id, APIErrorCode::internal, QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"LocalAPI", u"A request handler failed"_s);
        reply = APIEnvelope::encodeErrorResponse(id, APIErrorCode::internal, u"Request failed"_s);
    }
    if (control)
        control->sendReply(connectionId, reply);
}

void LocalApiServerControl::sendReply(quint64 connectionId, const QByteArray& reply) {
    // After shutdown the connections are gone, and their replies with them.
    onServerThread([connectionId, reply](LocalAPIServer& server) { server.deliverReply(connectionId, reply); });
}
