#pragma once

// The meeting detector over scripted snapshots: a fake clock drives every
// timer and time-out, the captures run on the real collector's worker and
// answer what the test scripted, and the coordinator's hooks are recorded.

#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/detection/MeetingDetectionPermissionHint.h"
#include "meeting/detection/MeetingDetectionService.h"

#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingWindows.h"
#include "fakes/meeting/detection/FakeMeetingWorkspace.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace meeting_detector_test {

using namespace Qt::Literals::StringLiterals;

// Answers captures on the collector's worker with what the test scripted;
// while closed, each capture waits until the test lets one more through.
class ScriptedCapture {
public:
    using Respond = std::function<MeetingEvidenceSnapshot(const MeetingEvidenceRequest&)>;

    void respondWith(Respond respond) {
        std::lock_guard lock(m_mutex);
        m_respond = std::move(respond);
    }
    void answer(const MeetingEvidenceSnapshot& snapshot) {
        respondWith([snapshot](const MeetingEvidenceRequest&) { return snapshot; });
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    // Lets one waiting (or the next) capture return.
    void allowOne() {
        {
            std::lock_guard lock(m_mutex);
            ++m_allowed;
        }
        m_changed.notify_all();
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = false;
        }
        m_changed.notify_all();
    }
    int entered() const {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    int returned() const {
        std::lock_guard lock(m_mutex);
        return m_returned;
    }
    QList<MeetingEvidenceRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    MeetingEvidenceSnapshot operator()(const MeetingEvidenceRequest& request) {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_requests.append(request);
        m_changed.notify_all();
        m_changed.wait_for(lock, kHangBound, [&] { return !m_closed || m_allowed > 0; });
        if (m_closed && m_allowed > 0)
            --m_allowed;
        Respond respond = m_respond;
        lock.unlock();
        MeetingEvidenceSnapshot snapshot = respond ? respond(request) : MeetingEvidenceSnapshot{};
        lock.lock();
        ++m_returned;
        return snapshot;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Respond m_respond;
    bool m_closed = false;
    int m_allowed = 0;
    int m_entered = 0;
    int m_returned = 0;
    QList<MeetingEvidenceRequest> m_requests;
};

// Runs what the event loop holds until no check or capture is under way.
// A task posts the next one, so this waits until a few turns in a row
// found nothing running.
inline bool settleDetection(const ScriptedCapture& capture, const MeetingDetectionService& detector) {
    int quietTurns = 0;
    return spinUntil([&] {
        QCoreApplication::processEvents();
        const bool quiet = capture.entered() == capture.returned() && !detector.isCheckInFlight();
        quietTurns = quiet ? quietTurns + 1 : 0;
        return quietTurns >= 5;
    });
}

class RecordingHint final : public MeetingDetectionPermissionHint {
public:
    QList<bool> observed;
    int dismissals = 0;
    void observeScreenRecordingPermission(bool granted) override { observed.append(granted); }
    void dismissHint() override { ++dismissals; }
};

struct Ended {
    MeetingApp app;
    MeetingStopTrigger trigger;
    bool operator==(const Ended&) const = default;
};

inline MeetingEvidenceApplication application(const QString& bundleID, const QString& name, qint32 pid = 4242) {
    return MeetingEvidenceApplication{pid, bundleID.isEmpty() ? std::nullopt : std::optional<QString>(bundleID),
                                      name.isEmpty() ? std::nullopt : std::optional<QString>(name)};
}

inline MeetingEvidenceSnapshot::Window window(const QString& owner, const QString& title) {
    return MeetingEvidenceSnapshot::Window{owner, title};
}

class MeetingDetectorTest : public ::testing::Test {
protected:
    MeetingDetectorTest() {
        ScreenRecordingPermissionCache::shared().resetForTesting();
        clock.setMonotonicSeconds(1000.0);
    }

    ~MeetingDetectorTest() override {
        capture->open();
        capture->allowOne();
        detector.reset();
        collector.reset();
        ScreenRecordingPermissionCache::shared().resetForTesting();
    }

    // Builds the detector and lets the settings' first value arrive.
    void makeDetector(bool hostedByTestRunner = false) {
        collector = std::make_unique<MeetingEvidenceCollector>(clock, clock);
        std::shared_ptr<ScriptedCapture> script = capture;
        detector = std::make_unique<MeetingDetectionService>(MeetingDetectionService::Services{
            settings, clock, clock, *collector,
            [script](const MeetingEvidenceRequest& request) { return (*script)(request); }, &workspace, &hint,
            u"com.murmurscribe.app"_s, [hostedByTestRunner] { return hostedByTestRunner; }});
        detector->onMeetingDetected = [this](MeetingApp app) { detected.append(app); };
        detector->onMeetingEnded = [this](MeetingApp app, MeetingStopTrigger trigger) {
            ended.append({app, trigger});
        };
        detector->isAppRecording = [this] { return appRecording; };
        settle();
    }

    void settle() { ASSERT_TRUE(settleDetection(*capture, *detector)); }

    // Moves the fake clock on and lets the timers' tasks run.
    void advance(double seconds) {
        clock.advance(seconds);
        settle();
    }

    FakeClock clock;
    FakeMeetingRecordingSettings settings;
    FakeMeetingWorkspace workspace;
    RecordingHint hint;
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    std::unique_ptr<MeetingEvidenceCollector> collector;
    std::unique_ptr<MeetingDetectionService> detector;
    QList<MeetingApp> detected;
    QList<Ended> ended;
    bool appRecording = false;
    LogCapture log;
};

} // namespace meeting_detector_test
