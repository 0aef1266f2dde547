#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The QTimer is a child of the context, so the context's death deletes it and
// its connection; the handle only ever sees it through a QPointer.
class QtTimer final : public TimerSource::Timer {
public:
    QtTimer(std::chrono::milliseconds interval, bool singleShot, QObject* context, std::function<void()> action) {
        auto* timer = new QTimer(context);
        timer->setSingleShot(singleShot);
        // Exact timing: the recorders' 50 ms drains want no leeway, and the
        // few other timers do not mind.
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(std::max(interval, std::chrono::milliseconds(0)));
        // Without a context the timer is its own receiver and lives until the handle goes.
        QObject::connect(timer, &QTimer::timeout, context ? context : timer, std::move(action));
        timer->start();
        m_timer = timer;
    }

    ~QtTimer() override {
        if (!m_timer)
            return;
        m_timer->stop();
        // The handle may be dropped by the timer's own action, inside the
        // timeout emission, so the deletion is left to the event loop.
        m_timer->deleteLater();
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

std::unique_ptr<TimerSource::Timer> QtTimerSource::singleShot(std::chrono::milliseconds delay, QObject* context,
                                                              std::function<void()> action) {
    return std::make_unique<QtTimer>(delay, true, context, std::move(action));
}

std::unique_ptr<TimerSource::Timer> QtTimerSource::repeating(std::chrono::milliseconds interval, QObject* context,
                                                             std::function<void()> action) {
    return std::make_unique<QtTimer>(interval, false, context, std::move(action));
}

QtTimerSource& QtTimerSource::shared() {
    static QtTimerSource source;
    return source;
}
