#pragma once

#include "meeting/store/MeetingStoredDates.h"

#include <QDateTime>
#include <QString>

// A date as the meeting files write it ("2026-12-29T09:00:00Z").
inline QDateTime meetingDate(const char* text) {
    return *MeetingStoredDates::parse(QString::fromLatin1(text));
}
