#pragma once

#include <QString>
#include <QStringView>

// Lines the Virevid models write over silence or music because their
// training subtitles ended with them: subtitle-production and community
// credits and a channel's sign-off, in Traditional and Simplified script.
// Each is removed wherever it occurs; what is left is not trimmed. Applied
// to the plain text only, never to the timestamped lines. Pure; any thread.
// The note transcription's filter in state/VirevidRunText.h has the same
// name over a `const QString&` (it trims, and removes its longest lines
// first): a caller that sees both headers passes a QStringView to get this one.
QString removeVirevidHallucinations(QStringView text);
