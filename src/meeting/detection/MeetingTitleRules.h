#pragma once

#include "meeting/detection/MeetingApp.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// What window titles say about a meeting: a Teams call, a Teams call that
// has ended, a Google Meet call in a browser tab. Pure functions of their
// arguments, any thread; a title never reaches a log line from here.

enum class TeamsMeetingWindowEvidence { activeMeeting, endedMeeting, inconclusive };
// "activeMeeting", "endedMeeting", "inconclusive", as the end check logs them.
QString rawText(TeamsMeetingWindowEvidence evidence);

namespace MeetingTitleRules {

// The title as every rule reads it: trimmed, lower case, diacritics and
// full-width forms folded to their plain letters.
QString normalizedTitle(const QString& title);

// The text before the first "|", en dash, em dash or "-", without the
// blanks around it (line breaks are kept).
QString firstTitleSegment(const QString& title);

// Whether the title shows a meeting of the app: Teams and Google Meet by
// their title rules; Zoom is known by its processes and `other` by nothing
// here, so both are never a meeting.
bool titleIndicatesMeeting(const QString& title, MeetingApp app);

// Active when any title is a Teams meeting, ended when none is but one says
// the meeting ended, otherwise (and for no titles) inconclusive.
TeamsMeetingWindowEvidence teamsWindowEvidence(const QStringList& titles);
// The titles of the windows whose owner name, in lower case, holds "teams".
QStringList teamsWindowTitles(const std::vector<MeetingEvidenceSnapshot::Window>& windows);
// The Teams evidence of those windows; logs that a meeting was detected when
// it is active.
TeamsMeetingWindowEvidence teamsMeetingEvidence(const std::vector<MeetingEvidenceSnapshot::Window>& windows);

// The titles of the windows whose owner name is exactly `ownerName`.
QStringList windowTitles(const std::vector<MeetingEvidenceSnapshot::Window>& windows, const QString& ownerName);

// The title without a trailing " - name", " | name" or " — name" (the first
// that matches), trimmed; none when that leaves nothing or the title as it
// was passed in.
std::optional<QString> titleWithoutAppSuffix(const QString& title, const QString& appName);

} // namespace MeetingTitleRules
