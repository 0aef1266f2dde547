#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// A line on the standard output of a test's helper program, written and
// flushed at once, since the test reads it while the program still runs.
inline void printChildLine(const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
