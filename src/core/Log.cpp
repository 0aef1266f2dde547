/*
 * Writes log lines to one descriptor and hands each to the registered observers. Both logLine
 * forms and Qt's messages, once routed, end in emitLine, where a single mutex keeps lines whole
 * and in the same order for the output and the observers.
 */
#include "core/Log.h"

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

struct SinkState {
    std::mutex mutex;
    std::map<int, LogSink::Observer> observers;
    int nextToken = 1;
    // The descriptor that lines are written to and the stdio stream over it; the two must change
    // together, or emitLine would flush the wrong buffer.
    int fd = STDOUT_FILENO;
    FILE* stream = stdout;
};

SinkState& state() {
    static SinkState s;
    return s;
}

// write may take only part of the data, so the loop goes on from where it stopped. An error other
// than an interruption drops the rest of the line, as there is nowhere to report it.
void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void emitLine(const QString& line) {
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    SinkState& s = state();
    std::lock_guard lock(s.mutex);
    // Anything buffered by stdio must not interleave with our direct writes.
    std::fflush(s.stream);
    writeAll(s.fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    // Observers run on the logging thread with the mutex held, so they must not log, nor add or
    // remove observers: the mutex is not recursive.
    for (const auto& [token, observer] : s.observers)
        observer(line);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    QStringView tag;
    switch (type) {
    case QtDebugMsg: tag = u"Qt"; break;
    case QtInfoMsg: tag = u"Qt"; break;
    case QtWarningMsg: tag = u"Qt warning"; break;
    case QtCriticalMsg: tag = u"Qt critical"; break;
    case QtFatalMsg: tag = u"Qt fatal"; break;
    }
    logLine(tag, message);
}

} // namespace

void logLine(QStringView tag, QStringView message) {
    QString line;
    // The 3 covers "[" and "] ": tag "Qt" with message "ok" gives "[Qt] ok", 7 characters.
    line.reserve(tag.size() + message.size() + 3);
    line.append(u'[').append(tag).append(u"] ").append(message);
    emitLine(line);
}

void logLine(QStringView message) {
    emitLine(message.toString());
}

int LogSink::addObserver(Observer observer) {
    SinkState& s = state();
    std::lock_guard lock(s.mutex);
    const int token = s.nextToken++;
    s.observers.emplace(token, std::move(observer));
    return token;
}

void LogSink::removeObserver(int token) {
    SinkState& s = state();
    std::lock_guard lock(s.mutex);
    s.observers.erase(token);
}

void LogSink::routeQtMessages() {
    qInstallMessageHandler(qtMessageHandler);
}

void LogSink::writeToStandardError() {
    SinkState& s = state();
    std::lock_guard lock(s.mutex);
    s.fd = STDERR_FILENO;
    s.stream = stderr;
}

void LogSink::flush() {
    SinkState& s = state();
    std::lock_guard lock(s.mutex);
    // Both streams are flushed, whichever one the lines go to now.
    std::fflush(stdout);
    std::fflush(stderr);
}
