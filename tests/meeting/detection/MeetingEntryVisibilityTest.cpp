// When the capsule and the manual meeting start are offered: every fact that
// blocks a start blocks both, and only the capsule needs a detected meeting.
#include "meeting/detection/MeetingEntryVisibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using MeetingEntryVisibility::Inputs;

// A known meeting is seen and nothing stands in the way of a start.
Inputs readyToStartDetectedMeeting() {
    Inputs inputs;
    inputs.meetingDetected = true;
    inputs.systemSupportsMeetingRecording = true;
    inputs.isModelLoaded = true;
    return inputs;
}

TEST(MeetingEntryVisibility, eachBlockingFactHidesTheCapsuleAndDisablesTheManualStart) {
    struct Case {
        std::string name;
        std::function<void(Inputs&)> change;
        bool showsEntry;
        bool canStartManually;
    };
    const Case cases[] = {
        {"nothing in the way", [](Inputs&) {}, true, true},
        {"no known meeting", [](Inputs& in) { in.meetingDetected = false; }, false, true},
        {"system without meeting recording", [](Inputs& in) { in.systemSupportsMeetingRecording = false; }, false,
         false},
        {"a meeting records", [](Inputs& in) { in.isMeetingRecording = true; }, false, false},
        {"a start or stop in flight", [](Inputs& in) { in.isMeetingStartingOrFinishing = true; }, false, false},
        {"no speech model", [](Inputs& in) { in.isModelLoaded = false; }, false, false},
        {"a note recording or dictation", [](Inputs& in) { in.isAppRecording = true; }, false, false},
        {"no meeting and a note recording",
         [](Inputs& in) {
             in.meetingDetected = false;
             in.isAppRecording = true;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs = readyToStartDetectedMeeting();
        c.change(inputs);
        EXPECT_EQ(MeetingEntryVisibility::showsEntry(inputs), c.showsEntry);
        EXPECT_EQ(MeetingEntryVisibility::canStartManually(inputs), c.canStartManually);
    }
}

} // namespace
