#pragma once

#include "fakes/CallRecorder.h"
#include "state/library/LibraryRepairSteps.h"

#include <functional>
#include <optional>

// Records each repair step by its name, in the order the steps were asked
// for; `onStep` runs inside each step, so a test can look at the state the
// step would see or change the note list as a step would.
class FakeLibraryRepairSteps final : public LibraryRepairSteps {
public:
    explicit FakeLibraryRepairSteps(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void replayPendingPermanentDeletions() override { step(QStringLiteral("replayPendingPermanentDeletions")); }
    void recoverInterruptedMeetingSessions() override { step(QStringLiteral("recoverInterruptedMeetingSessions")); }
    void reattachPendingMeetingMicrophoneTracks() override {
        step(QStringLiteral("reattachPendingMeetingMicrophoneTracks"));
    }
    void reconcileMeetingMessageMirrors() override { step(QStringLiteral("reconcileMeetingMessageMirrors")); }
    void recoverInterruptedVideoImports() override { step(QStringLiteral("recoverInterruptedVideoImports")); }
    void recoverInterruptedAudioImports() override { step(QStringLiteral("recoverInterruptedAudioImports")); }
    void recoverUnindexedRecordings() override { step(QStringLiteral("recoverUnindexedRecordings")); }
    void cleanupOrphanedProcessingMessages() override { step(QStringLiteral("cleanupOrphanedProcessingMessages")); }
    void recoverInterruptedReTranscriptions() override { step(QStringLiteral("recoverInterruptedReTranscriptions")); }
    void cleanupOrphanedVideoExtractionFiles() override {
        step(QStringLiteral("cleanupOrphanedVideoExtractionFiles"));
    }
    void cleanupStaleImportResidue(double now) override {
        residueNow = now;
        step(QStringLiteral("cleanupStaleImportResidue"));
    }
    void cancelUnindexedRecovery() override { step(QStringLiteral("cancelUnindexedRecovery")); }

    QStringList calls() const { return m_log.calls(); }
    void clear() { m_log.clear(); }

    std::function<void(const QString& step)> onStep;
    // The time the residue clean-up was given.
    std::optional<double> residueNow;

private:
    void step(const QString& name) {
        m_log.note(name);
        if (onStep)
            onStep(name);
    }

    CallLog m_log;
};
