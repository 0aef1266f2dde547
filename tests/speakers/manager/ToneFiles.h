#pragma once

#include "support/HangBound.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Has sox write `seconds` of a sine at `frequency` Hz into `path` with the
// given rate and channel count; whether it did.
inline bool writeToneFile(const QString& path, int rate, int channels, double frequency, double seconds) {
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
               QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
               QString::number(seconds), QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
               QStringLiteral("0.5")});
    return sox.waitForFinished(kHangBoundMs) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// Has sox join the files in order into `path`; whether it did.
inline bool concatenateAudioFiles(const QStringList& parts, const QString& path) {
    QProcess sox;
    sox.start(QStringLiteral("sox"), QStringList(parts) << path);
    return sox.waitForFinished(kHangBoundMs) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}
