/*
 * Registers with the log sink for its own lifetime and gathers the lines it is handed in a list
 * guarded by a mutex, so lines may arrive on one thread while a test reads on another. The queries
 * work on a copy taken by lines(), and the observer holds a pointer to this object, hence no
 * copying.
 */
#pragma once

#include "core/Log.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <algorithm>

// Records every log line written while it exists.
class LogCapture {
public:
    LogCapture() {
        m_token = LogSink::addObserver([this](const QString& line) {
            QMutexLocker lock(&m_mutex);
            m_lines.append(line);
        });
    }
    ~LogCapture() { LogSink::removeObserver(m_token); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString& line) const { return lines().count(line); }
    bool contains(const QString& line) const { return count(line) > 0; }
    int countStartingWith(const QString& prefix) const {
        int n = 0;
        // Loops over a snapshot: the lock is already released, and lines logged meanwhile are not
        // counted.
        for (const QString& line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // The lines holding any of the tags, in order.
    QStringList linesContainingAny(const QStringList& tags) const {
        QStringList found;
        for (const QString& line : lines()) {
            if (std::any_of(tags.begin(), tags.end(), [&](const QString& tag) { return line.contains(tag); }))
                found.append(line);
        }
        return found;
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    int m_token = 0;
};
