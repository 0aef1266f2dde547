#pragma once

#include "support/PrivatePulseAudio.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The environment of a client program of `daemon` (a player, pacmd, a child
// of the test): its client settings come from the daemon's folder, not the
// caller's.
inline QProcessEnvironment pulseClientEnvironment(const PrivatePulseAudio& daemon) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), daemon.runtimePath());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), daemon.runtimePath());
    environment.remove(QStringLiteral("PULSE_SERVER"));
    return environment;
}

// Starts paplay playing the sound file at `file` on `sink` of `daemon`.
inline void startPaplay(QProcess& player, const PrivatePulseAudio& daemon, const QString& sink, const QString& file) {
    player.setProcessEnvironment(pulseClientEnvironment(daemon));
    player.start(QStringLiteral("paplay"),
                 {QStringLiteral("--server=") + daemon.server(), QStringLiteral("--device=") + sink, file});
}
