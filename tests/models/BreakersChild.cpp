// Test-only program: opens the settings file it is given, marks a Qwen3-ASR
// operation in flight through the breakers, says "ready" and waits to be
// killed, as a process that dies in the middle of native model work.
#include "core/Clock.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/settings/QSettingsStore.h"

#include <QString>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    QSettingsStore settings(QString::fromLocal8Bit(argv[1]));
    DeviceMemoryUtil breakers(settings, SystemClock::shared(), {});
    breakers.setQwenMLXInFlight(true);
    static constexpr char kReady[] = "ready\n";
    if (::write(STDOUT_FILENO, kReady, sizeof kReady - 1) != static_cast<ssize_t>(sizeof kReady - 1))
        return 3;
    for (;;)
        ::pause();
}
