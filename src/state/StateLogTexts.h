#pragma once

#include <QStringView>

// Log texts that more than one operation of the app-wide state writes.

// The tag of the state's own log lines.
inline constexpr QStringView kStateTag = u"VirevidState";
// The tag of the Virevid model's load and re-download lines.
inline constexpr QStringView kVirevidTag = u"Virevid";
