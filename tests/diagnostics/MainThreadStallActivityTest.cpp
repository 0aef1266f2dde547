/*
 * Checks how a set of activity flags turns into names and how the current flags are built from
 * live state. The first test feeds in raw bits; the second goes through the builder, which takes
 * the meeting part from a callback and only runs it once start-up is complete.
 */
#include "diagnostics/MainThreadStallActivity.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Activity = MainThreadStallActivity;

TEST(MainThreadStallActivity, namesTheSetFlagsInBitOrder) {
    struct Case {
        quint32 raw;
        QStringList expected;
    };
    // Names follow the bits, not the order in the expression: the second case puts the watchdog
    // flag first and still gets app_active first. 0x1ff sets the nine lowest bits, one for each
    // name, and 0x200 is the next bit up.
    const Case cases[] = {
        {0, {}},
        {Activity::watchdogSuspended | Activity::appActive, {u"app_active"_s, u"watchdog_suspended"_s}},
        {0x1ff,
         {u"app_active"_s, u"recording"_s, u"transcribing"_s, u"voice_typing_session"_s, u"meeting_recording"_s,
          u"meeting_stop_in_progress"_s, u"meeting_capture_active"_s, u"quit_requested"_s, u"watchdog_suspended"_s}},
        // Bits without a flag have no name.
        {0x200 | Activity::quitRequested, {u"quit_requested"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Activity(c.raw).names(), c.expected);
    }
}

TEST(MainThreadStallActivity, readsTheStateWhenThereIsOneAndTheMeetingOnlyAfterStartUp) {
    const Activity::LiveState everything {true, true, true, true};
    Activity::LiveState starting = everything;
    // The other three fields stay true, so their names must still appear while the meeting names
    // are left out.
    starting.isInitializationCompleted = false;
    struct Case {
        const char* name;
        bool applicationActive;
        std::optional<Activity::LiveState> state;
        bool meetingAsked;
        QStringList expected;
    };
    const Case cases[] = {
        {"no live state", true, std::nullopt, false, {u"app_active"_s}},
        {"no live state, in the background", false, std::nullopt, false, {}},
        {"still starting up", false, starting, false,
         {u"recording"_s, u"transcribing"_s, u"voice_typing_session"_s}},
        {"started", true, everything, true,
         {u"app_active"_s, u"recording"_s, u"transcribing"_s, u"voice_typing_session"_s, u"meeting_recording"_s,
          u"meeting_stop_in_progress"_s, u"meeting_capture_active"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names alone can't show a callback that ran and had its answer dropped, so the call
        // itself is noted.
        bool asked = false;
        const Activity activity = Activity::current(c.applicationActive, c.state, [&] {
            asked = true;
            return Activity::Meeting {true, true, true};
        });
        EXPECT_EQ(activity.names(), c.expected);
        EXPECT_EQ(asked, c.meetingAsked);
    }
}

} // namespace
