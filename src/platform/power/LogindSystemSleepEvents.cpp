/*
 * Passes logind's sleep signal on to registered listeners and takes delay locks that postpone
 * sleep. The receiver object turns the signal into an event and calls the listeners kept in
 * Shared, which the receiver and pending replies own jointly with the main object. A delay hold is
 * returned before logind has answered; its descriptor is filled in later, or dropped if the hold
 * has gone by then. Two kinds of mutex are in play: one in Shared for listeners and the log flag,
 * and one in each lock record.
 */
#include "platform/power/LogindSystemSleepEvents.h"

#include "core/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kLogindSystemSleepEventsTag = u"LogindSystemSleepEvents";
const QString kService = u"org.freedesktop.login1"_s;
const QString kPath = u"/org/freedesktop/login1"_s;
const QString kManager = u"org.freedesktop.login1.Manager"_s;

// What a hold and its pending reply share: a lock that arrives after the
// hold was dropped is let go at once.
struct SleepEventsLock {
    // The reply is handled on the thread that asked, while the hold may be dropped on another, so
    // the two fields below are touched only under this mutex.
    std::mutex mutex;
    bool released = false;
    std::optional<QDBusUnixFileDescriptor> descriptor;
};

class LogindDelayHold final : public SystemSleepEvents::DelayHold {
public:
    explicit LogindDelayHold(std::shared_ptr<SleepEventsLock> lock) : m_lock(std::move(lock)) {}
    ~LogindDelayHold() override {
        std::lock_guard guard(m_lock->mutex);
        m_lock->released = true;
        // Closing logind's descriptor is the release.
        m_lock->descriptor.reset();
    }

private:
    std::shared_ptr<SleepEventsLock> m_lock;
};

class NoDelayHold final : public SystemSleepEvents::DelayHold {};

} // namespace

struct LogindSystemSleepEvents::Shared {
    std::mutex mutex;
    bool unavailableLogged = false;
    std::map<int, Listener> listeners;
    int nextToken = 1;

    // Several threads may fail to get a hold at once; the exchange under the mutex lets only the
    // first one log. The line is written after the mutex is released.
    void logUnavailableOnce(const QString& line) {
        {
            std::lock_guard guard(mutex);
            if (std::exchange(unavailableLogged, true))
                return;
        }
        logLine(kLogindSystemSleepEventsTag, line);
    }
};

// QtDBus delivers signals to slots only.
class PrepareForSleepReceiver final : public QObject {
    Q_OBJECT
public:
    explicit PrepareForSleepReceiver(std::shared_ptr<LogindSystemSleepEvents::Shared> shared)
        : m_shared(std::move(shared)) {}

public Q_SLOTS:
    void prepareForSleep(bool start) {
        const SystemSleepEvents::Event event = start ? SystemSleepEvents::Event::willSleep
                                                     : SystemSleepEvents::Event::didWake;
        logLine(kLogindSystemSleepEventsTag, start ? u"PrepareForSleep start=true"_s : u"PrepareForSleep start=false"_s);
        // The listeners are copied under the mutex and called without it, so a listener can add or
        // remove listeners without a deadlock. Such a change takes effect with the next signal.
        std::vector<SystemSleepEvents::Listener> listeners;
        {
            std::lock_guard guard(m_shared->mutex);
            for (const auto& [token, listener] : m_shared->listeners)
                listeners.push_back(listener);
        }
        for (const SystemSleepEvents::Listener& listener : listeners)
            listener(event);
    }

private:
    std::shared_ptr<LogindSystemSleepEvents::Shared> m_shared;
};

LogindSystemSleepEvents::LogindSystemSleepEvents() : LogindSystemSleepEvents(QDBusConnection::systemBus()) {}

LogindSystemSleepEvents::LogindSystemSleepEvents(const QDBusConnection& bus)
    : m_bus(bus), m_shared(std::make_shared<Shared>()) {
    auto receiver = std::make_unique<PrepareForSleepReceiver>(m_shared);
    if (!m_bus.isConnected()) {
        m_shared->logUnavailableOnce(u"no system bus; sleep and wake are not seen and sleep is not delayed"_s);
    } else if (!m_bus.connect(kService, kPath, kManager, u"PrepareForSleep"_s, receiver.get(),
                              SLOT(prepareForSleep(bool)))) {
        // Leaves the once-only flag alone, so a delay lock refused later is still logged.
        logLine(kLogindSystemSleepEventsTag, u"cannot subscribe to PrepareForSleep error=%1"_s.arg(m_bus.lastError().name()));
    }
    // Kept even when no subscription was made, so the destructor can pass it to disconnect without
    // a check of its own.
    m_receiver = std::move(receiver);
}

// The arguments have to match those of the constructor's connect, since QtDBus finds the
// subscription by them.
LogindSystemSleepEvents::~LogindSystemSleepEvents() {
    if (m_bus.isConnected())
        m_bus.disconnect(kService, kPath, kManager, u"PrepareForSleep"_s, m_receiver.get(),
                         SLOT(prepareForSleep(bool)));
}

int LogindSystemSleepEvents::addListener(Listener listener) {
    std::lock_guard guard(m_shared->mutex);
    // Tokens count up from 1 and the map is sorted by them, so listeners are called in the order
    // they were added.
    const int token = m_shared->nextToken++;
    m_shared->listeners.emplace(token, std::move(listener));
    return token;
}

void LogindSystemSleepEvents::removeListener(int token) {
    std::lock_guard guard(m_shared->mutex);
    // An unknown or already removed token erases nothing.
    m_shared->listeners.erase(token);
}

std::unique_ptr<SystemSleepEvents::DelayHold> LogindSystemSleepEvents::holdSleepDelay(const QString& reason) {
    if (!m_bus.isConnected()) {
        m_shared->logUnavailableOnce(u"no system bus; sleep and wake are not seen and sleep is not delayed"_s);
        return std::make_unique<NoDelayHold>();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, u"Inhibit"_s);
    call << u"sleep"_s << u"Murmurscribe"_s << reason << u"delay"_s;
    auto lock = std::make_shared<SleepEventsLock>();
    // Asynchronous, so the caller never waits for logind.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    // The watcher belongs to the calling thread, whose event loop must run for the reply to be
    // handled. Capturing Shared and not `this` lets the reply come after this object is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [shared = m_shared, lock, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError()) {
            shared->logUnavailableOnce(u"delay lock refused error=%1; sleep is not delayed"_s.arg(reply.error().name()));
            return;
        }
        std::lock_guard guard(lock->mutex);
        // Checked under the same mutex as the destructor's write: either the descriptor is stored
        // first and the destructor closes it, or the release is seen here and the descriptor goes
        // away with the reply.
        if (!lock->released)
            lock->descriptor = reply.value();
    });
    return std::make_unique<LogindDelayHold>(std::move(lock));
}

#include "LogindSystemSleepEvents.moc"
