#pragma once

#include <QString>

struct ApplicationServices;

// The desktop's platform layers the other services rest on: the clock and
// timers, the windows and dialogs, the desktop's look and its screen reader,
// the launcher and the opener, the update transport, the mounts, the other
// applications' activations, the keyboard and the global hot keys. Returns
// the Qt platform's name, by which the later services choose too.
// Design notes: docs/design/core-and-platform.md.
QString makeApplicationPlatformLayers(ApplicationServices& services, const QString& executablePath);
