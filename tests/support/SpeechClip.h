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

// Whether a text holds a word of two letters or more, however the recogniser
// heard it.
inline bool holdsWord(const QString& text) {
    int letters = 0;
    for (const QChar c : text) {
        letters = c.isLetter() ? letters + 1 : 0;
        if (letters >= 2)
            return true;
    }
    return false;
}
