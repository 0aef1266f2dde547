#pragma once

#include "support/HangBound.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Has sox write `seconds` of a sine at `frequency` Hz and `amplitude` (0
// for silence) into `path` with the given rate and channel count, the same
// signal on every channel; whether it did.
inline bool writeToneFile(const QString& path, int rate, int channels, double frequency, double seconds,
                          double amplitude = 0.5) {
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
               QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
               QString::number(seconds), QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
               QString::number(amplitude)});
    return sox.waitForFinished(kHangBoundMs) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// Has sox join the files in order into `path`; whether it did.
inline bool concatenateAudioFiles(const QStringList& parts, const QString& path) {
    QProcess sox;
    sox.start(QStringLiteral("sox"), QStringList(parts) << path);
    return sox.waitForFinished(kHangBoundMs) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}
