#pragma once

#include "support/HangBound.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Has espeak-ng say `text` into the WAV file at `path`; whether it did.
inline bool writeSpeechClip(const QString& path, const QString& text) {
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
    return espeak.waitForFinished(kHangBoundMs) && espeak.exitStatus() == QProcess::NormalExit &&
           espeak.exitCode() == 0;
}
