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

// A note's text and timed lines over the two tone speakers below, one line
// per tone.
inline const QString kTwoToneSpeakersLines = QStringLiteral(
    "[00:00:01.000 --> 00:00:03.000]  Good morning to all.\n"
    "[00:00:04.000 --> 00:00:06.000]  Morning, thanks for joining.");
inline const QString kTwoToneSpeakersText = QStringLiteral("Good morning to all. Morning, thanks for joining.");

// Two tone "speakers" with silence around them, joined into `path`: 300 Hz
// over [1, 3) s, 1500 Hz over [4, 6) s, 7 s in all (7 s of silence when
// `silent`). The parts go to files named `partPrefix` + their index.
inline bool writeTwoToneSpeakers(const QString& partPrefix, const QString& path, int rate = 16'000, int channels = 1,
                                 bool silent = false) {
    struct Stretch {
        double frequency;
        double seconds;
        double amplitude;
    };
    const Stretch stretches[] = {{300, 1, 0}, {300, 2, 0.5}, {300, 1, 0}, {1500, 2, 0.5}, {300, 1, 0}};
    QStringList files;
    for (const Stretch& stretch : stretches) {
        files.append(partPrefix + QString::number(files.size()) + QStringLiteral(".wav"));
        if (!writeToneFile(files.back(), rate, channels, stretch.frequency, stretch.seconds,
                           silent ? 0 : stretch.amplitude))
            return false;
    }
    return concatenateAudioFiles(files, path);
}
