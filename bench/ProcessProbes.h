#pragma once

// What the media benchmarks read of their own process and how they run the
// ffmpeg they compare against.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>

namespace bench {

// A "Field: N kB" line's number in one of a process's /proc files ("status",
// "smaps_rollup"), this process's or another's; -1 when it cannot be read.
inline qint64 procFileKilobytes(const char* file, const char* field, qint64 pid = -1) {
    QFile lines((pid < 0 ? QStringLiteral("/proc/self/") : QStringLiteral("/proc/%1/").arg(pid)) +
                QLatin1StringView(file));
    if (!lines.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : lines.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLongLong();
    return -1;
}

// A "kB" field of /proc/self/status, or of another process's ("RssAnon:",
// "VmHWM:"…; "Threads:" is a count); -1 when it cannot be read.
inline qint64 statusKilobytes(const char* field, qint64 pid = -1) {
    return procFileKilobytes("status", field, pid);
}

// Runs ffmpeg quietly, overwriting its output; true when it succeeded.
inline bool runFfmpeg(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace bench
