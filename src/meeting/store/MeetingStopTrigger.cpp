/*
 * Maps stop triggers to their stored texts and back through one constant table, which all four
 * functions walk. A new trigger needs a row there to be written, read and listed.
 */
#include "meeting/store/MeetingStopTrigger.h"

#include <utility>

namespace {

// The rows follow the enum's declaration order, because allMeetingStopTriggers returns them as
// they stand. "shortcut" and "shortcuts" are different triggers, so matching must compare whole
// texts.
constexpr std::pair<MeetingStopTrigger, const char16_t*> kMeetingStopTriggerTexts[] = {
    {MeetingStopTrigger::userButton, u"user_button"},
    {MeetingStopTrigger::menuBar, u"menu_bar"},
    {MeetingStopTrigger::shortcut, u"shortcut"},
    {MeetingStopTrigger::meetingAppExit, u"meeting_app_exit"},
    {MeetingStopTrigger::pollingAutoStop, u"polling_auto_stop"},
    {MeetingStopTrigger::captureInterruption, u"capture_interruption"},
    {MeetingStopTrigger::maxDuration, u"max_duration"},
    {MeetingStopTrigger::appQuit, u"app_quit"},
    {MeetingStopTrigger::other, u"other"},
    {MeetingStopTrigger::localAPI, u"local_api"},
    {MeetingStopTrigger::shortcuts, u"shortcuts"},
};

} // namespace

QString rawText(MeetingStopTrigger trigger) {
    for (const auto& [entry, text] : kMeetingStopTriggerTexts)
        if (entry == trigger)
            return QString::fromUtf16(text);
    // No row matched, so the text is null.
    return {};
}

std::optional<MeetingStopTrigger> meetingStopTriggerFromRaw(QStringView raw) {
    for (const auto& [entry, text] : kMeetingStopTriggerTexts)
        if (raw == QStringView(text))
            return entry;
    return std::nullopt;
}

MeetingStopTrigger meetingStopTriggerFromStored(QStringView raw) {
    // "menu_bar" gives menuBar, while "Menu_Bar" or an empty text gives `other`.
    return meetingStopTriggerFromRaw(raw).value_or(MeetingStopTrigger::other);
}

QList<MeetingStopTrigger> allMeetingStopTriggers() {
    QList<MeetingStopTrigger> all;
    for (const auto& entry : kMeetingStopTriggerTexts)
        all.append(entry.first);
    return all;
}
