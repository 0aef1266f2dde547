/*
 * Uses ownership of a session bus name to decide which process is the primary, and method calls to
 * that name to reach it. The primary exports its object and then takes the name; a process that
 * finds the name taken withdraws the object and can forward files or an action instead. Forwarding
 * needs no earlier claim, only a connected bus. Trouble with the bus itself never makes claim()
 * fail, only another owner of the name does.
 */
#include "platform/instance/DBusSingleInstance.h"

#include "core/Log.h"
#include "platform/instance/DesktopActionsAdaptor.h"
#include "platform/instance/FreedesktopApplicationAdaptor.h"
#include "platform/instance/OpenedFileURIs.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kInterface = "org.freedesktop.Application";
// Long enough for a primary that is busy starting up, short enough that a
// second launch never looks hung.
constexpr std::chrono::milliseconds kForwardTimeout{3000};

} // namespace

DBusSingleInstance::DBusSingleInstance(QObject* parent)
    : DBusSingleInstance(QDBusConnection::sessionBus(), defaultServiceName(), defaultObjectPath(), parent) {}

DBusSingleInstance::DBusSingleInstance(const QDBusConnection& connection, const QString& serviceName,
                                       const QString& objectPath, QObject* parent)
    : SingleInstance(parent), m_connection(connection), m_serviceName(serviceName), m_objectPath(objectPath) {
    // The adaptor is attached to this object, so registerObject with ExportAdaptors in claim()
    // puts its interface on the bus.
    new FreedesktopApplicationAdaptor(this);
}

DBusSingleInstance::~DBusSingleInstance() {
    // The name goes before the object, the reverse of claim(), so the name does not point to a
    // process whose object is already gone.
    if (m_claimed && m_connection.isConnected())
        m_connection.interface()->unregisterService(m_serviceName);
    if (m_objectRegistered)
        m_connection.unregisterObject(m_objectPath);
}

bool DBusSingleInstance::claim() {
    if (m_claimed)
        return true;
    // The result is true but m_claimed stays false, so the destructor does not try to release a
    // name that was never taken.
    if (!m_connection.isConnected()) {
        logLine(u"SingleInstance", u"no session bus; running as the only instance");
        return true;
    }
    // The object goes up before the name, so a call that arrives the moment
    // the name is ours finds it.
    if (!m_objectRegistered) {
        m_objectRegistered = m_connection.registerObject(m_objectPath, this, QDBusConnection::ExportAdaptors);
        // A failed export is only logged: the name is still requested, because it alone decides
        // who is the primary.
        if (!m_objectRegistered)
            logLine(u"SingleInstance", u"cannot serve the application object: %1"_s.arg(m_connection.lastError().name()));
    }
    // DontQueueService gives an immediate yes or no; a queued process would be handed the name
    // later, when the owner exits, without noticing it here.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
        m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        // The bus refused for a reason of its own; nobody else owns the name
        // as far as we know, so this process carries on alone.
        logLine(u"SingleInstance", u"cannot claim the bus name: %1; running as the only instance"_s.arg(reply.error().name()));
        return true;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Resetting the flag lets a later claim() export the object again.
        if (m_objectRegistered) {
            m_connection.unregisterObject(m_objectPath);
            m_objectRegistered = false;
        }
        return false;
    }
    m_claimed = true;
    return true;
}

bool DBusSingleInstance::forwardToPrimary(const QStringList& fileURIs) {
    if (!m_connection.isConnected()) {
        setForwardFailure(u"no_session_bus"_s);
        return false;
    }
    QDBusMessage call;
    const QVariantMap platformData;
    const QStringList uris = normalizedLocalFileURIs(fileURIs);
    // The test is on the normalized list, so a launch whose list ends up empty only activates the
    // primary rather than sending Open with no files.
    if (uris.isEmpty()) {
        call = QDBusMessage::createMethodCall(m_serviceName, m_objectPath, QString::fromLatin1(kInterface), u"Activate"_s);
        call << platformData;
    } else {
        call = QDBusMessage::createMethodCall(m_serviceName, m_objectPath, QString::fromLatin1(kInterface), u"Open"_s);
        call << uris << platformData;
    }
    const QString failure = callPrimary(call);
    setForwardFailure(failure);
    return failure.isEmpty();
}

bool DBusSingleInstance::forwardActionToPrimary(const QString& actionId) {
    if (!m_connection.isConnected()) {
        setForwardFailure(u"no_session_bus"_s);
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_serviceName, m_objectPath, QString::fromLatin1(kInterface), u"ActivateAction"_s);
    // ActivateAction takes the action's name, a list of parameters and the platform data; the last
    // two are sent empty but must be present for the signature to match.
    call << actionId << QVariantList() << QVariantMap();
    const QString failure = callPrimary(call);
    setForwardFailure(failure);
    return failure.isEmpty();
}

// Blocks the calling thread until an answer or the timeout. Any reply message counts as success,
// whatever it contains; an error or a timeout gives the error's name, or no_answer when it has
// none.
QString DBusSingleInstance::callPrimary(const QDBusMessage& call) {
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, static_cast<int>(kForwardTimeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
    // "org.freedesktop.DBus.Error.ServiceUnknown" when no process owns the name.
    return reply.errorName().isEmpty() ? u"no_answer"_s : reply.errorName();
}

void DBusSingleInstance::serveDesktopActions(DesktopActionRunner runner) {
    // A second call is ignored together with its runner; the first runner stays in use.
    if (m_servesActions)
        return;
    m_servesActions = true;
    new DesktopActionsAdaptor(this, m_connection, std::move(runner));
}
