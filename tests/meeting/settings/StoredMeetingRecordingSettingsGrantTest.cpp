// The Screen Recording grant request of the meeting recording settings over
// fakes: what each state and entry leads to (lines, reset, system request,
// settings pane half a second later), requests that come while one runs,
// and the skip under a test runner.
#include "meeting/settings/StoredMeetingRecordingSettings.h"

#include "fakes/core/FakeClock.h"
#include "fakes/core/FakeHold.h"
#include "fakes/meeting/HeldScreenRecordingAccessResolver.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kGrantLinePrefix = u"[MeetingRecordingSettings] Screen Recording grant entry="_s;
const QString kReportOnlyLine =
    u"[MeetingRecordingSettings] Screen Recording granted but needs a restart — no reset, no request"_s;


// What the settings did with the system, as seen from outside.
class StoredMeetingRecordingSettingsGrantRequest : public ::testing::Test {
protected:
    StoredMeetingRecordingSettingsGrantRequest() {
        store.seed(u"meetingAutoRecordReoptIn_1_5_7"_s, true);
        capture.allowed = false;
        settings = std::make_unique<StoredMeetingRecordingSettings>(StoredMeetingRecordingSettings::Services{
            store, &resolver, &capture, &clock,
            [resets = resets, requestsBeforeReset = requestsBeforeReset, access = &capture] {
                requestsBeforeReset->store(access->requestCalls);
                resets->fetch_add(1);
            },
            [this] { return hostedByTestRunner; }});
    }
    // The request has carried out its plan and the gate is idle again.
    bool gateIdle() const { return !settings->screenRecordingGrantGate().isRunning(); }
    // The half second before the settings pane, then the pane.
    void finishPlan() {
        clock.advance(500ms);
        ASSERT_TRUE(spinUntil([&] { return gateIdle(); }));
    }
    QStringList grantLines() const {
        QStringList lines;
        for (const QString& line : log.lines()) {
            if (line.startsWith(u"[MeetingRecordingSettings]"_s))
                lines.append(line);
        }
        return lines;
    }

    FakeSettingsStore store;
    HeldScreenRecordingAccessResolver resolver;
    FakeScreenCaptureAccess capture;
    FakeClock clock;
    std::shared_ptr<std::atomic<int>> resets = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> requestsBeforeReset = std::make_shared<std::atomic<int>>(-1);
    bool hostedByTestRunner = false;
    LogCapture log;
    std::unique_ptr<StoredMeetingRecordingSettings> settings;
};

// Each state and entry: the completion's state, the logged plan, and what
// reached the system. Only the grant button's restart case shows nothing.
TEST_F(StoredMeetingRecordingSettingsGrantRequest, eachStateAndEntryCarriesOutItsPlan) {
    struct Case {
        ScreenRecordingGrantEntry entry;
        ScreenRecordingAccess access;
        QString line;
        int resets;
        int requests;
        int settingsOpens;
    };
    using State = ScreenRecordingAccessState;
    using Entry = ScreenRecordingGrantEntry;
    const std::vector<Case> cases = {
        {Entry::grantButton, {State::needsRestart, false, false},
         u"grant_button state=needs_restart fresh_read_failed=false plan=report_only"_s, 0, 0, 0},
        {Entry::livePanelOpenSettings, {State::needsRestart, false, false},
         u"live_panel_open_settings state=needs_restart fresh_read_failed=false plan=open_settings"_s, 0, 0, 1},
        {Entry::detectionHintOpenSettings, {State::granted, false, false},
         u"detection_hint_open_settings state=granted fresh_read_failed=false plan=open_settings"_s, 0, 0, 1},
        {Entry::grantButton, {State::notGranted, false, true},
         u"grant_button state=denied fresh_read_failed=true plan=request_open"_s, 0, 1, 1},
        {Entry::grantButton, {State::notGranted, false, false},
         u"grant_button state=denied fresh_read_failed=false plan=reset_request_open"_s, 1, 1, 1},
        {Entry::detectionHintOpenSettings, {State::notGranted, false, false},
         u"detection_hint_open_settings state=denied fresh_read_failed=false plan=reset_request_open"_s, 1, 1, 1},
        // A restart that did not make the grant effective: the settings only.
        {Entry::livePanelOpenSettings, {State::notGranted, true, false},
         u"live_panel_open_settings state=denied fresh_read_failed=false plan=open_settings"_s, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        resolver.answer = c.access;
        resolver.reasons.clear();
        capture.requestCalls = 0;
        capture.settingsOpens = 0;
        resets->store(0);
        requestsBeforeReset->store(-1);
        log.clear();
        std::vector<ScreenRecordingAccessState> answers;

        settings->requestScreenRecordingGrant(c.entry, [&](ScreenRecordingAccessState state) {
            answers.push_back(state);
        });
        // Returns at once: nothing is asked before the event loop runs.
        EXPECT_TRUE(resolver.reasons.isEmpty());
        ASSERT_TRUE(spinUntil([&] { return !grantLines().isEmpty(); }));
        EXPECT_EQ(resolver.reasons, QStringList{rawText(c.entry)});
        EXPECT_EQ(answers, std::vector<ScreenRecordingAccessState>{c.access.state});

        if (c.settingsOpens == 0) {
            ASSERT_TRUE(spinUntil([&] { return gateIdle(); }));
            EXPECT_EQ(grantLines(), (QStringList{kGrantLinePrefix + c.line, kReportOnlyLine}));
        } else {
            ASSERT_TRUE(spinUntil([&] { return capture.requestCalls == c.requests; }));
            // The pane waits for its half second.
            clock.advance(499ms);
            QCoreApplication::processEvents();
            EXPECT_EQ(capture.settingsOpens, 0);
            EXPECT_FALSE(gateIdle());
            clock.advance(1ms);
            ASSERT_TRUE(spinUntil([&] { return gateIdle(); }));
            EXPECT_EQ(grantLines(), QStringList{kGrantLinePrefix + c.line});
        }
        EXPECT_EQ(resets->load(), c.resets);
        // The reset comes before the system's request.
        if (c.resets > 0) {
            EXPECT_EQ(requestsBeforeReset->load(), 0);
        }
        EXPECT_EQ(capture.requestCalls, c.requests);
        EXPECT_EQ(capture.settingsOpens, c.settingsOpens);
        EXPECT_FALSE(settings->screenRecordingGrantGate().resolvedState().has_value());
    }
}

// The hint window and the live panel ask at once: one resolution, one
// system request, one settings pane; the second is logged as ignored and
// its completion gets the first one's state. A request that comes after the
// answer, while the pane is still to open, is answered at once.
TEST_F(StoredMeetingRecordingSettingsGrantRequest, requestsWhileOneRunsAreAnsweredAsOne) {
    resolver.answer = {ScreenRecordingAccessState::notGranted, false, true};
    resolver.hold.arm();
    std::vector<ScreenRecordingAccessState> second;
    std::vector<ScreenRecordingAccessState> third;

    settings->requestScreenRecordingGrant(ScreenRecordingGrantEntry::detectionHintOpenSettings, {});
    settings->requestScreenRecordingGrant(ScreenRecordingGrantEntry::grantButton,
                                          [&](ScreenRecordingAccessState state) { second.push_back(state); });
    const QString ignoredSecond =
        kGrantLinePrefix + u"grant_button ignored — a grant request is already running"_s;
    ASSERT_TRUE(spinUntil([&] { return log.contains(ignoredSecond); }));
    EXPECT_EQ(resolver.reasons, QStringList{u"detection_hint_open_settings"_s});
    // The answer is not known yet.
    EXPECT_TRUE(second.empty());

    resolver.hold.release();
    ASSERT_TRUE(spinUntil([&] { return capture.requestCalls == 1; }));
    EXPECT_EQ(second, std::vector<ScreenRecordingAccessState>{ScreenRecordingAccessState::notGranted});

    settings->requestScreenRecordingGrant(ScreenRecordingGrantEntry::livePanelOpenSettings,
                                          [&](ScreenRecordingAccessState state) { third.push_back(state); });
    ASSERT_TRUE(spinUntil([&] { return !third.empty(); }));
    EXPECT_EQ(third, std::vector<ScreenRecordingAccessState>{ScreenRecordingAccessState::notGranted});

    finishPlan();
    EXPECT_EQ(resolver.reasons.size(), 1);
    EXPECT_EQ(capture.requestCalls, 1);
    EXPECT_EQ(capture.settingsOpens, 1);
    const QString ran = u"detection_hint_open_settings state=denied fresh_read_failed=true plan=request_open"_s;
    const QString ignoredThird = u"live_panel_open_settings ignored — a grant request is already running"_s;
    EXPECT_EQ(grantLines(), (QStringList{ignoredSecond, kGrantLinePrefix + ran, kGrantLinePrefix + ignoredThird}));
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(third.size(), 1u);

    // Once the plan is done the next request runs again.
    settings->requestScreenRecordingGrant(ScreenRecordingGrantEntry::livePanelOpenSettings, {});
    ASSERT_TRUE(spinUntil([&] { return resolver.reasons.size() == 2; }));
    finishPlan();
    EXPECT_EQ(capture.settingsOpens, 2);
}

// Under a test runner nothing is asked and the completion never runs.
TEST_F(StoredMeetingRecordingSettingsGrantRequest, skipsUnderATestRunner) {
    hostedByTestRunner = true;
    bool answered = false;
    settings->requestScreenRecordingGrant(ScreenRecordingGrantEntry::grantButton,
                                          [&](ScreenRecordingAccessState) { answered = true; });
    EXPECT_EQ(log.lines(), QStringList{u"[AppRuntime] hosting XCTest — skipped Screen Recording grant request "
                                       u"entry=grant_button"_s});
    QCoreApplication::processEvents();
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(resolver.reasons.isEmpty());
    EXPECT_TRUE(gateIdle());
    EXPECT_EQ(capture.requestCalls, 0);
    EXPECT_EQ(capture.settingsOpens, 0);
}

// Settings gone while the access is resolved: the request ends quietly.
TEST_F(StoredMeetingRecordingSettingsGrantRequest, requestOutlivedBySettingsEndsQuietly) {
    resolver.hold.arm();
    bool answered = false;
    settings->requestScreenRecordingGrant(ScreenRecordingGrantEntry::grantButton,
                                          [&](ScreenRecordingAccessState) { answered = true; });
    ASSERT_TRUE(spinUntil([&] { return resolver.hold.isWaiting(); }));
    settings.reset();
    resolver.hold.release();
    ASSERT_TRUE(spinUntil([&] { return !resolver.hold.isWaiting(); }));
    QCoreApplication::processEvents();
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(grantLines().isEmpty());
    EXPECT_EQ(capture.requestCalls, 0);
    EXPECT_EQ(capture.settingsOpens, 0);
}

} // namespace
