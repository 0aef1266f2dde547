#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cstdio>

// A line on the standard output of a test's helper program, written and
// flushed at once, since the test reads it while the program still runs.
inline void printChildLine(const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// The lines a test's helper program prints, read as they arrive.
class ChildLines {
public:
    explicit ChildLines(QProcess& child, int silenceLimitMs = 10'000) : m_child(child), m_silenceLimitMs(silenceLimitMs) {}

    // The next line; empty once the program ended or stayed silent longer
    // than the limit.
    QByteArray next() {
        for (;;) {
            const qsizetype newline = m_pending.indexOf('\n');
            if (newline >= 0) {
                QByteArray line = m_pending.left(newline);
                m_pending.remove(0, newline + 1);
                return line;
            }
            // What the program wrote before it ended may already be buffered.
            const QByteArray buffered = m_child.readAllStandardOutput();
            if (!buffered.isEmpty()) {
                m_pending += buffered;
                continue;
            }
            if (!m_child.waitForReadyRead(m_silenceLimitMs))
                return {};
        }
    }

private:
    QProcess& m_child;
    const int m_silenceLimitMs;
    QByteArray m_pending;
};
