#pragma once

#include <QString>
#include <QStringView>

// Lines the Virevid models write over silence or music because their
// training subtitles ended with them: subtitle-production and community
// credits and a channel's sign-off, in Traditional and Simplified script.
// Each is removed wherever it occurs; what is left is not trimmed. Applied
// to the plain text only, never to the timestamped lines. Pure; any thread.
QString removeVirevidHallucinations(QStringView text);
