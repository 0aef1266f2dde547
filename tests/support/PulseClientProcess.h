#pragma once

#include "support/PrivatePulseAudio.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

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

// What the system-audio capture logs once it records another application's
// playback stream: a held player's sound may go on from then.
inline const QString kCaptureJoinedStreamLine = QStringLiteral("[SystemAudio] system stream records playback stream ");

// Starts paplay playing the sound file at `file` on `sink` of `daemon`.
inline void startPaplay(QProcess& player, const PrivatePulseAudio& daemon, const QString& sink, const QString& file) {
    player.setProcessEnvironment(pulseClientEnvironment(daemon));
    player.start(QStringLiteral("paplay"),
                 {QStringLiteral("--server=") + daemon.server(), QStringLiteral("--device=") + sink, file});
}

// Starts pacat playing the 16-bit WAV at `file` (`rate` Hz, one channel) as a
// new stream on `sink` of `daemon`, with `properties` ("key=value") on it. The
// stream opens with a fifth of a second of silence and its sound is held back
// until `listened` (which may wait) answers true, so that a capture that joins
// each stream as it appears has joined this one before its first sound,
// however late the machine lets it. False when sox or pacat failed or
// `listened` did not answer true; the player then runs on with the silence.
inline bool startHeldPlayback(QProcess& player, const PrivatePulseAudio& daemon, const QString& sink,
                              const QString& file, int rate, const QStringList& properties,
                              const std::function<bool()>& listened) {
    QProcess sox;
    // Undithered, so that the sound is the same at every run.
    sox.start(QStringLiteral("sox"), {QStringLiteral("-D"), file, QStringLiteral("-t"), QStringLiteral("raw"),
                                      QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"),
                                      QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
                                      QStringLiteral("-r"), QString::number(rate), QStringLiteral("-")});
    if (!sox.waitForFinished(20'000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return false;
    const QByteArray sound = sox.readAllStandardOutput();
    QStringList arguments {QStringLiteral("--playback"),       QStringLiteral("--raw"),
                           QStringLiteral("--format=s16le"),   QStringLiteral("--rate=") + QString::number(rate),
                           QStringLiteral("--channels=1"),     QStringLiteral("--server=") + daemon.server(),
                           QStringLiteral("--device=") + sink};
    for (const QString& property : properties)
        arguments.append(QStringLiteral("--property=") + property);
    player.setProcessEnvironment(pulseClientEnvironment(daemon));
    player.start(QStringLiteral("pacat"), arguments);
    if (!player.waitForStarted(5000))
        return false;
    player.write(QByteArray(rate / 5 * 2, '\0'));
    if (!listened())
        return false;
    player.write(sound);
    player.closeWriteChannel();
    return true;
}
