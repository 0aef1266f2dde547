/*
 * Presents a local socket instance and an optional bus instance as one SingleInstance. The local
 * claim comes first and can end the matter; the bus is then claimed as a second way in, and its
 * refusal counts only when the local side holds no lock. Forwarding tries the socket, then the
 * bus, and keeps the reasons of both when neither gets through.
 */
#include "platform/instance/CombinedSingleInstance.h"

#include "core/Log.h"
#include "platform/instance/LocalSocketSingleInstance.h"

using namespace Qt::Literals::StringLiterals;

CombinedSingleInstance::CombinedSingleInstance(std::unique_ptr<LocalSocketSingleInstance> local,
                                               std::unique_ptr<SingleInstance> bus, QObject* parent)
    : SingleInstance(parent), m_local(std::move(local)), m_bus(std::move(bus)) {
    // The local instance is required and is used without a null test; only the bus may be null.
    relay(*m_local);
    if (m_bus)
        relay(*m_bus);
}

CombinedSingleInstance::~CombinedSingleInstance() = default;

void CombinedSingleInstance::relay(SingleInstance& source) {
    connect(&source, &SingleInstance::activateRequested, this, &SingleInstance::activateRequested);
    connect(&source, &SingleInstance::openRequested, this, &SingleInstance::openRequested);
    connect(&source, &SingleInstance::quitRequested, this, &SingleInstance::quitRequested);
    connect(&source, &SingleInstance::actionRequested, this, &SingleInstance::actionRequested);
}

bool CombinedSingleInstance::claim() {
    if (!m_local->claim())
        return false;
    if (!m_bus || m_bus->claim())
        return true;
    // The local claim can succeed without the lock being held; then the bus's refusal is the only
    // evidence of another primary, and it decides.
    if (!m_local->holdsLock())
        return false;
    logLine(u"SingleInstance", u"the bus name belongs to another process; this instance is reached over the local socket only"_s);
    return true;
}

// The socket first: it is served by whoever holds this library's lock,
// while the bus name may belong to the instance of another home on the
// same bus. The bus is the way when the lock could not be used at all.
bool CombinedSingleInstance::forwardToPrimary(const QStringList& fileURIs) {
    return forwardEither([&fileURIs](SingleInstance& way) { return way.forwardToPrimary(fileURIs); });
}

bool CombinedSingleInstance::forwardActionToPrimary(const QString& actionId) {
    return forwardEither([&actionId](SingleInstance& way) { return way.forwardActionToPrimary(actionId); });
}

bool CombinedSingleInstance::forwardEither(const std::function<bool(SingleInstance&)>& forward) {
    if (forward(*m_local)) {
        // Clears the reason an earlier failed attempt may have left.
        setForwardFailure({});
        return true;
    }
    QString failure;
    if (m_bus) {
        if (forward(*m_bus)) {
            setForwardFailure({});
            return true;
        }
        // The trailing space separates the two parts, as in "session_bus=no_session_bus
        // local_socket=…"; without a bus only the local_socket part appears.
        failure = u"session_bus=%1 "_s.arg(m_bus->forwardFailure());
    }
    setForwardFailure(failure + u"local_socket="_s + m_local->forwardFailure());
    return false;
}

void CombinedSingleInstance::stopServing() {
    m_local->stopServing();
}

void CombinedSingleInstance::serveDesktopActions(DesktopActionRunner runner) {
    // Without a bus the runner is dropped and no desktop actions are served.
    if (m_bus)
        m_bus->serveDesktopActions(std::move(runner));
}
