/*
 * Pins the raw text of the stop triggers and both ways back from it: meetingStopTriggerFromRaw
 * gives nullopt for an unknown text, where meetingStopTriggerFromStored falls back to other.
 */
#include "meeting/store/MeetingStopTrigger.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(MeetingStopTrigger, hasItsStoredRawTextsInOrder) {
    // Compared in sequence, so adding, removing or moving a trigger in allMeetingStopTriggers()
    // means changing this list too.
    const QStringList expected{u"user_button"_s,         u"menu_bar"_s,     u"shortcut"_s, u"meeting_app_exit"_s,
                               u"polling_auto_stop"_s,   u"capture_interruption"_s,      u"max_duration"_s,
                               u"app_quit"_s,            u"other"_s,        u"local_api"_s, u"shortcuts"_s};
    QStringList texts;
    for (const MeetingStopTrigger trigger : allMeetingStopTriggers()) {
        texts.append(rawText(trigger));
        EXPECT_EQ(meetingStopTriggerFromRaw(rawText(trigger)), trigger);
        EXPECT_EQ(meetingStopTriggerFromStored(rawText(trigger)), trigger);
    }
    EXPECT_EQ(texts, expected);
}

TEST(MeetingStopTrigger, readsAnUnknownStoredTextAsOther) {
    // Matching is exact: letter case, the underscore and a leading space all count.
    for (const QStringView text : {u"", u"stopped", u"userButton", u"USER_BUTTON", u" user_button"}) {
        SCOPED_TRACE(text.toString().toStdString());
        EXPECT_EQ(meetingStopTriggerFromRaw(text), std::nullopt);
        EXPECT_EQ(meetingStopTriggerFromStored(text), MeetingStopTrigger::other);
    }
}
