// The program itself as the probe child of the Screen Recording resolution.
#include "meeting/capture/ScreenRecordingAccessResolution.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "support/IsolatedHome.h"
#include "support/LogCapture.h"
#include "support/PrivatePulseAudio.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// This process is told no (a fake); a fresh copy of the program finds the
// sound server with its sink and says yes, so a restart would help. Without
// the server the fresh copy says no as well. The child environment carries
// only the server's address and cookie of everything set here.
TEST(ScreenRecordingProbeChild, realProgramsAnswerDecidesTheRestart) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    struct Case {
        const char* name;
        bool withServer;
        ScreenRecordingAccessState state;
        QString fresh;
    };
    const Case cases[] = {
        {"sound server with a sink", true, ScreenRecordingAccessState::needsRestart, u"granted"_s},
        {"no sound server", false, ScreenRecordingAccessState::notGranted, u"denied"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHome home;
        QProcessEnvironment env = home.environment();
        env.insert(u"PULSE_SERVER"_s, c.withServer ? daemon.server() : u"unix:/nonexistent/pulse/native"_s);
        env.insert(u"PULSE_COOKIE"_s, daemon.runtimePath() + u"/pulse-cookie"_s);
        FakeScreenCaptureAccess access;
        access.allowed = false;
        FakeClock clock;
        // The answer is what is looked at here, not the program's start-up
        // time on a loaded machine: the wait is generous.
        ProbingScreenRecordingAccessResolver resolver({access, clock, QString::fromUtf8(MURMURSCRIBE_EXECUTABLE),
                                                       [] { return false; }, ScreenRecordingProbeTimings{60.0, 0.5, 0.5},
                                                       env});
        LogCapture log;
        const ScreenRecordingAccess resolved = runTask(resolver.resolveScreenRecordingAccessState(u"test"_s));
        EXPECT_EQ(resolved, (ScreenRecordingAccess{c.state, false, false}));
        EXPECT_EQ(log.countStartingWith(u"[ScreenRecordingAccess] fresh probe result="_s + c.fresh + u" status=0 "_s), 1);
    }
}
