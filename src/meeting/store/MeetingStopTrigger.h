#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Why a meeting stopped, stored by its raw text.
enum class MeetingStopTrigger {
    userButton, menuBar, shortcut, meetingAppExit, pollingAutoStop, captureInterruption, maxDuration, appQuit, other,
    localAPI, shortcuts
};

QString rawText(MeetingStopTrigger trigger);
// Only the exact raw texts.
std::optional<MeetingStopTrigger> meetingStopTriggerFromRaw(QStringView raw);
// A stored text: one written by another build may name a reason this one
// does not know, and the session is still worth reading, so it reads as
// `other`.
MeetingStopTrigger meetingStopTriggerFromStored(QStringView raw);
// Every case, in declaration order.
QList<MeetingStopTrigger> allMeetingStopTriggers();
