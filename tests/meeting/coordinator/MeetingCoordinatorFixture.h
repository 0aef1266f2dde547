#pragma once

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/LinuxFileOps.h"
#include "fakes/audio/FakeIdleSystemSleepHold.h"
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingTranscriptionPipeline.h"
#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "fakes/meeting/FakeMeetingDetector.h"
#include "fakes/meeting/FakeMeetingWindows.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// One side's text as the pipeline hands it over, from `start` to `end`.
inline ChunkedTranscriptResult transcribedPiece(SpeakerLabel source, const QString& text, double start, double end,
                                                bool continuous = false) {
    ChunkedTranscriptResult result;
    result.source = std::move(source);
    result.startTime = start;
    result.endTime = end;
    result.text = text;
    result.isContinuousLiveSegment = continuous;
    return result;
}

// A second of the other side's speech, live or from a window.
inline ChunkedTranscriptResult remoteSecond(const QString& text, double start, bool continuous) {
    return transcribedPiece(SpeakerLabel::remote(), text, start, start + 1.0, continuous);
}

inline QStringList segmentTextsOf(const QList<TranscriptSegment>& segments) {
    QStringList texts;
    for (const TranscriptSegment& segment : segments)
        texts.append(segment.text);
    return texts;
}

// The meeting store with what the coordinator's tests look at: how often
// the manifest was written, which journal writes ran off the GUI thread and
// what they returned, and a gate that keeps background journal writes
// waiting until the test opens it.
class ObservedMeetingStore final : public MeetingSessionStore {
public:
    explicit ObservedMeetingStore(MeetingSessionStore& inner) : m_inner(inner) {}

    int manifestSaves = 0;
    // How often a failed save's lines were handed to the reserve.
    int reserveKeeps = 0;
    // The next this many manifest saves throw.
    int failingManifestSaves = 0;
    // The next this many journal writes throw.
    std::atomic<int> failingJournalWrites = 0;
    // The store finds no place for a new session folder.
    bool refuseSessionFolders = false;

    struct JournalWrite {
        bool offGuiThread = false;
        bool written = false;
    };
    std::vector<JournalWrite> journalWrites() const {
        std::lock_guard lock(m_lock);
        return m_journalWrites;
    }
    int backgroundWritesWaiting() const {
        std::lock_guard lock(m_lock);
        return m_waiting;
    }
    void closeBackgroundGate() {
        std::lock_guard lock(m_lock);
        m_gateClosed = true;
    }
    void openBackgroundGate() {
        {
            std::lock_guard lock(m_lock);
            m_gateClosed = false;
        }
        m_gate.notify_all();
    }

    std::optional<QString> createSessionFolder(const QString& name, const QDateTime& date,
                                               const std::optional<QUuid>& sessionID) override {
        if (refuseSessionFolders)
            return std::nullopt;
        return m_inner.createSessionFolder(name, date, sessionID);
    }
    void saveManifest(const MeetingTranscript& transcript, const QString& folder) override {
        ++manifestSaves;
        if (failingManifestSaves > 0) {
            --failingManifestSaves;
            throw MeetingStoreError(MeetingStoreError::Kind::writeFailed, QStringLiteral("disk full"));
        }
        m_inner.saveManifest(transcript, folder);
    }
    void keepUnsavedLinesInReserve(const MeetingTranscript& transcript, const QString& folder) override {
        ++reserveKeeps;
        m_inner.keepUnsavedLinesInReserve(transcript, folder);
    }
    MeetingTranscript loadManifest(const QString& folder, const QUuid& expectedSessionID) override {
        return m_inner.loadManifest(folder, expectedSessionID);
    }
    std::int64_t nextPathGeneration(const QString& folder) override { return m_inner.nextPathGeneration(folder); }
    bool performIfCurrentPathGeneration(const MeetingSessionJournal& journal, const QString& folder,
                                        std::int64_t generation) override {
        const bool offGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        {
            std::unique_lock lock(m_lock);
            if (offGuiThread && m_gateClosed) {
                ++m_waiting;
                m_gate.wait(lock, [this] { return !m_gateClosed; });
                --m_waiting;
            }
            if (failingJournalWrites > 0) {
                --failingJournalWrites;
                throw MeetingStoreError(MeetingStoreError::Kind::writeFailed, QStringLiteral("disk full"));
            }
        }
        const bool written = m_inner.performIfCurrentPathGeneration(journal, folder, generation);
        std::lock_guard lock(m_lock);
        m_journalWrites.push_back({offGuiThread, written});
        return written;
    }
    void writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) override {
        m_inner.writeSessionJournal(journal, folder);
    }
    void insertActiveCaptureSession(const QUuid& id) override { m_inner.insertActiveCaptureSession(id); }
    void removeActiveCaptureSession(const QUuid& id) override { m_inner.removeActiveCaptureSession(id); }
    bool isActiveCaptureSession(const QUuid& id) const override { return m_inner.isActiveCaptureSession(id); }
    void insertWriterPendingSession(const QUuid& id) override { m_inner.insertWriterPendingSession(id); }
    void removeWriterPendingSession(const QUuid& id) override { m_inner.removeWriterPendingSession(id); }
    bool isWriterPendingSession(const QUuid& id) const override { return m_inner.isWriterPendingSession(id); }
    PendingMicrophoneReattachResult reattachPendingMicrophoneTrack(const QString& folder) override {
        return m_inner.reattachPendingMicrophoneTrack(folder);
    }

private:
    MeetingSessionStore& m_inner;
    mutable std::mutex m_lock;
    std::condition_variable m_gate;
    bool m_gateClosed = false;
    int m_waiting = 0;
    std::vector<JournalWrite> m_journalWrites;
};

// Hands out fake pipelines and keeps each so that a test can report text
// through the hooks the coordinator installed on it.
// Keeps every pipeline it made, so a test reads what a session's pipeline
// was told after the session let it go.
class FakePipelineFactory final : public ChunkedTranscriptionPipelineFactory {
public:
    std::vector<std::shared_ptr<FakeMeetingTranscriptionPipeline>> made;
    std::shared_ptr<MeetingTranscriptionPipeline> make(double) override {
        made.push_back(std::make_shared<FakeMeetingTranscriptionPipeline>());
        return made.back();
    }
};

// The fakes and the meeting store (over a temporary meetings folder) a
// coordinator under test runs over, in one place; each fixture adds its own app-wide state and clock.
struct MeetingCoordinatorFakes {
    // The store writes through `files`, the real calls unless a test gives its own.
    explicit MeetingCoordinatorFakes(FileOps& files = LinuxFileOps::shared())
        : meetingStore(meetingStoreOverFolder(meetings.path(), files, &generations)), store(meetingStore) {}

    MeetingCoordinatorServices services(MeetingAppState& appState, FakeClock& clock) {
        return {detector, capture, settings, prompt, panel, panels, store, pipelines,
                previews, sleep, defaults, appState, clock, clock};
    }

    // Before a coordinator over these fakes goes: its requests still on
    // their way out refer to it, its background checkpoint writes to the
    // store.
    void drain(MeetingCoordinator& coordinator) {
        capture.startHold.release();
        capture.stopHold.release();
        spinUntil([&] {
            return coordinator.startStopActivity().starts() == 0 && coordinator.startStopActivity().stops() == 0;
        });
        store.openBackgroundGate();
        QThreadPool::globalInstance()->waitForDone();
    }

    TempDir meetings;
    MeetingPathGenerations generations;
    MeetingTranscriptStorage meetingStore;
    ObservedMeetingStore store;
    FakeMeetingDetector detector;
    FakeMeetingCaptureManager capture;
    FakeMeetingRecordingSettings settings;
    FakeMeetingPromptWindow prompt;
    FakeMeetingTranscriptPanel panel;
    FakeMeetingRecordingPanels panels;
    FakePipelineFactory pipelines;
    NullMeetingLivePreviewFactory previews;
    FakeIdleSystemSleepHold sleep;
    FakeSettingsStore defaults;
};

class MeetingCoordinatorFixture : public ::testing::Test, protected MeetingCoordinatorFakes {
protected:
    MeetingCoordinatorFixture() : coordinator(std::make_unique<MeetingCoordinator>(services(appState, clock))) {}

    ~MeetingCoordinatorFixture() override { drain(*coordinator); }

    // Starts a meeting and waits until it records.
    void startRecording(MeetingApp app = MeetingApp::zoom) {
        coordinator->startMeeting(app, false);
        ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    }
    // Runs every task the coordinator has queued so far (and what they queue
    // in turn), so a test can show that a queued stop did not happen.
    static void runPostedTasks() {
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
    }
    FakeMeetingTranscriptionPipeline& pipeline() { return *pipelines.made.back(); }
    QString folder() const { return coordinator->activeMeetingFolderURL().value_or(QString()); }
    MeetingSessionJournal journalOnDisk(const QString& at) const {
        return readMeetingSessionJournal(at, LinuxFileOps::shared());
    }
    // The manifest as the store loads it: its record, with the track files
    // the store attaches.
    MeetingTranscript manifestOnDisk(const QString& at) const {
        MeetingTranscript transcript = MeetingTranscript::fromData(readMeetingManifest(at, LinuxFileOps::shared()));
        meetingStore.attachTrackURLs(transcript, at);
        return transcript;
    }

    FakeMeetingAppState appState;
    FakeClock clock;
    std::unique_ptr<MeetingCoordinator> coordinator;
};
