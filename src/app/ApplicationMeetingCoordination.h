#pragma once

#include <QString>

struct ApplicationServices;

// The meeting coordinator with its neighbours over the sound server, the
// microphones, the library's storage and the windows' engine; also the
// clipboard, which its live panel copies into as the views do.
void makeApplicationMeetingCoordination(ApplicationServices& services, const QString& executablePath);
