/*
 * A function-local static pointer links Qt's plain-function message hook to the live object;
 * messages are appended under a mutex, and searches take the same lock, so they may come from
 * another thread.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the messages Qt and QML print (warnings of the QML engine among
// them) while it exists, and still passes each on. One at a time.
class QtMessageCapture {
public:
    QtMessageCapture() {
        // Set before the handler is installed, so the first message to reach handle already finds
        // its capture.
        current() = this;
        m_previous = qInstallMessageHandler(&QtMessageCapture::handle);
    }
    ~QtMessageCapture() {
        // Messages go back to the earlier handler before the pointer is cleared.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    QStringList containing(const QString& part) const {
        QMutexLocker lock(&m_mutex);
        QStringList found;
        for (const QString& message : m_messages) {
            if (message.contains(part))
                found.append(message);
        }
        return found;
    }

private:
    static QtMessageCapture*& current() {
        static QtMessageCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageCapture* capture = current();
        if (!capture)
            return;
        {
            // The lock ends with this block, so a previous handler that calls containing() does
            // not block on this non-recursive mutex.
            QMutexLocker lock(&capture->m_mutex);
            capture->m_messages.append(message);
        }
        if (capture->m_previous)
            capture->m_previous(type, context, message);
    }

    mutable QMutex m_mutex;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};
