#include "core/InFlightEditFlusher.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

using namespace Qt::Literals::StringLiterals;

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
    // One edit that fails to save must not cost the others theirs: every
    // flush runs, and a failure is logged and goes no further (a quit or a
    // window close is what runs these).
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        if (!it.value())
            continue;
        try {
            it.value()();
        } catch (const std::exception& error) {
            logLine(u"InFlightEditFlusher"_s,
                    u"flush failed key=%1 error=%2"_s.arg(it.key(), QString::fromUtf8(error.what())));
        } catch (...) {
            logLine(u"InFlightEditFlusher"_s, u"flush failed key=%1"_s.arg(it.key()));
        }
    }
}
