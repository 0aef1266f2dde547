#pragma once

#include <QString>

// Who asked recording control to act: the local API's record and meeting
// methods, or the desktop actions (the session bus and the launcher's menu).
enum class RecordingControlOrigin { localAPI, shortcuts };

// "local_api" or "shortcuts", as the log lines write it.
QString rawText(RecordingControlOrigin origin);
