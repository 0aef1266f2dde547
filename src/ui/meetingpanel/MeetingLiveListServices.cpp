/*
 * Keeps references to the settings, clipboard and clock it is given, and copies or owns none.
 */
#include "ui/meetingpanel/MeetingLiveListServices.h"

MeetingLiveListServices::MeetingLiveListServices(const SettingsStore& defaults, Pasteboard& pasteboard,
                                                 const Clock& clock, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_pasteboard(pasteboard), m_clock(clock) {}
