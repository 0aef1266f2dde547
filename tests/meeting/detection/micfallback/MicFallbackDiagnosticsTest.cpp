// The microphone fallback's counters and its line in the diagnostics report.

#include "meeting/detection/MicFallbackDiagnostics.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// One call to record counts a run for the first five rows and nothing at all for notRequested. A
// busy device adds to enumerations as well as to its own counter, {1, 0, 1, 1, 0, 0}, whereas
// unavailable evidence counts no enumeration. An enumerated snapshot without hosts counts like one
// with a host.
TEST(MicFallbackDiagnostics, countsEachKindOfEvidence) {
    struct Case {
        const char* name;
        MicProcessEvidence evidence;
        // Positional, in the order the summary line prints: runs, gated, enumerations, device
        // busy, unavailable, prompts.
        MicFallbackDiagnostics expected;
    };
    const Case cases[] = {
        {"listed", MicProcessEvidence::available({{u"com.microsoft.teams2"_s}, true}), {1, 0, 1, 0, 0, 0}},
        {"listed, nobody", MicProcessEvidence::available({{}, true}), {1, 0, 1, 0, 0, 0}},
        {"gated", MicProcessEvidence::available({{}, false}), {1, 1, 0, 0, 0, 0}},
        {"device busy", MicProcessEvidence::deviceBusyNoInputProcess(), {1, 0, 1, 1, 0, 0}},
        {"unavailable", MicProcessEvidence::unavailable(), {1, 0, 0, 0, 1, 0}},
        {"not requested", MicProcessEvidence::notRequested(), {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each row, since the counters add up over calls to record.
        MicFallbackDiagnostics diagnostics;
        diagnostics.record(c.evidence);
        EXPECT_EQ(diagnostics, c.expected);
    }
}

TEST(MicFallbackDiagnostics, printsTheStatusAndEveryCounterInOrder) {
    using Status = MicFallbackDiagnostics::Status;
    const MicFallbackDiagnostics zero;
    EXPECT_EQ(zero.summaryLine(Status::neverRecordedMeeting),
              u"meeting_mic_fallback=off reason=never_recorded_meeting runs=0 gated=0 enumerations=0 "
              "device_busy_no_input=0 unavailable=0 prompts=0"_s);

    // Six different numbers, so two swapped counters would change the line. They also fit
    // together: 3 gated + 8 enumerations + 1 unavailable = 12 runs, the 2 busy answers being among
    // the 8.
    const MicFallbackDiagnostics counted{12, 3, 8, 2, 1, 4};
    const QString counters = u" runs=12 gated=3 enumerations=8 device_busy_no_input=2 unavailable=1 prompts=4"_s;
    struct Case {
        Status status;
        QString head;
    };
    // Only the active status prints no reason.
    const Case cases[] = {
        {Status::active, u"meeting_mic_fallback=active"_s},
        {Status::screenRecordingOK, u"meeting_mic_fallback=off reason=screen_recording_ok"_s},
        {Status::preflightUnknown, u"meeting_mic_fallback=off reason=preflight_unknown"_s},
        {Status::neverRecordedMeeting, u"meeting_mic_fallback=off reason=never_recorded_meeting"_s},
        {Status::libraryUnavailable, u"meeting_mic_fallback=off reason=library_unavailable"_s},
        {Status::switchesOff, u"meeting_mic_fallback=off reason=switches_off"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.toStdString());
        EXPECT_EQ(counted.summaryLine(c.status), c.head + counters);
    }
}
