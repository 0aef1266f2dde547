#include "core/InFlightEditFlusher.h"

#include <QCoreApplication>
#include <QThread>

InFlightEditFlusher& InFlightEditFlusher::shared() {
    static InFlightEditFlusher flusher;
    return flusher;
}

void InFlightEditFlusher::registerFlush(const QString& key, Flush flush) {
    m_flushes.insert(key, std::move(flush));
}

void InFlightEditFlusher::remove(const QString& key) {
    m_flushes.remove(key);
}

void InFlightEditFlusher::flushAll() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return;
    QHash<QString, Flush> taken;
    taken.swap(m_flushes);
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        if (it.value())
            it.value()();
    }
}
