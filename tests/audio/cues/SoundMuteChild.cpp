// A dictation that mutes the default output and is then killed: the test
// starts it against its private sound server, waits for "muted" and ends
// it with SIGKILL, as a crash would.
//
// Arguments: the sound server's address and the recovery record's path.

#include "audio/cues/SoundManager.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseCuePlayers.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    PulseAudioDevices devices(arguments.at(1));
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!devices.snapshot().reachable && !deadline.hasExpired())
        waitForEvents(std::chrono::milliseconds(10));
    if (!devices.snapshot().reachable)
        return 3;
    PulseCuePlayers players(devices);
    SoundManager manager({devices, devices, players, ResourceLocator(QCoreApplication::applicationDirPath()),
                          LinuxFileOps::shared(), arguments.at(2), SystemClock::shared(), QtTimerSource::shared()});
    manager.muteOutputForRecording();
    if (!manager.holdsMuteLease())
        return 4;
    std::printf("muted\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
