/*
 * Takes logind's idle lock with an asynchronous Inhibit call and ties it to the returned hold. The
 * hold and the reply handler share one Lock record, so either may finish first: a descriptor that
 * arrives while the hold lives is stored there, and the hold's destructor closes it. A missing bus
 * or an error reply leaves a hold without effect, and both cases share one flag for the log line.
 */
#include "platform/power/LogindSleepInhibitor.h"

#include "core/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the hold and the pending reply share: a reply that arrives after the
// hold was dropped is let go at once.
struct Lock {
    // Set by the hold's destructor and read by the reply handler with no mutex, so both must run
    // on the same thread.
    bool released = false;
    std::optional<QDBusUnixFileDescriptor> descriptor;
};

class LogindHold final : public SleepInhibitor::Hold {
public:
    explicit LogindHold(std::shared_ptr<Lock> lock) : m_lock(std::move(lock)) {}
    ~LogindHold() override {
        m_lock->released = true;
        // Closing logind's descriptor is the release.
        m_lock->descriptor.reset();
    }

private:
    std::shared_ptr<Lock> m_lock;
};

class NoHold final : public SleepInhibitor::Hold {};

} // namespace

LogindSleepInhibitor::LogindSleepInhibitor() : LogindSleepInhibitor(QDBusConnection::systemBus()) {}

LogindSleepInhibitor::LogindSleepInhibitor(const QDBusConnection& bus) : m_bus(bus) {}

std::unique_ptr<SleepInhibitor::Hold> LogindSleepInhibitor::acquire(const QString& reason) {
    if (!m_bus.isConnected()) {
        if (!std::exchange(*m_unavailableLogged, true))
            logLine(u"LogindSleepInhibitor", u"no system bus; idle sleep is not held"_s);
        // An empty hold instead of null, so callers treat success and failure alike.
        return std::make_unique<NoHold>();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                                       u"org.freedesktop.login1.Manager"_s, u"Inhibit"_s);
    call << u"idle"_s << u"Murmurscribe"_s << reason << u"block"_s;
    auto lock = std::make_shared<Lock>();
    // Asynchronous, so the GUI thread never waits for logind.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    // Captures shared pointers and not `this`, so the reply can be handled after the inhibitor and
    // the hold are both gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [logged = m_unavailableLogged, lock, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError()) {
            if (!std::exchange(*logged, true))
                logLine(u"LogindSleepInhibitor", u"inhibitor refused error=%1; idle sleep is not held"_s.arg(
                                                     reply.error().name()));
            return;
        }
        if (!lock->released)
            lock->descriptor = reply.value();
    });
    return std::make_unique<LogindHold>(std::move(lock));
}
