/*
 * Answers meeting queries from public fields and logs each overridden call through note() before
 * answering. Steps leave the fields alone, so a test that wants cleanup() or a stop to change the
 * meeting state must set that state itself. Ending a termination stop is also up to the test,
 * through the callback kept in terminationStopDone.
 */
#pragma once

#include "fakes/CallRecorder.h"
#include "meeting/MeetingControl.h"

#include <QList>
#include <QStringList>

#include <optional>

// Scripted meeting state; every call, queries included, is recorded as
// "meeting.<operation>" in its own list and in the shared recorder if given.
class FakeMeetingControl final : public MeetingControl {
public:
    explicit FakeMeetingControl(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void configure() override { note(QStringLiteral("meeting.configure")); }
    void startDetection() override { note(QStringLiteral("meeting.startDetection")); }
    void logSystemRequirementNote() override { note(QStringLiteral("meeting.logSystemRequirementNote")); }
    bool hasUnstoppedMeeting() const override {
        note(QStringLiteral("meeting.hasUnstoppedMeeting"));
        return unstoppedMeeting;
    }
    std::optional<double> stopTransactionElapsed(double nowSeconds) const override {
        note(QStringLiteral("meeting.stopTransactionElapsed"));
        // The log holds just the call's name, so the time passed in is kept here. The answer does
        // not depend on it: asked at 10 and then at 25, the fake returns the same stopElapsed.
        elapsedAskedAt.append(nowSeconds);
        return stopElapsed;
    }
    bool isCapturing() const override {
        note(QStringLiteral("meeting.isCapturing"));
        return capturing;
    }
    void closeRecordingIndicatorWindow() override { note(QStringLiteral("meeting.closeRecordingIndicatorWindow")); }
    void closePermissionPanel() override { note(QStringLiteral("meeting.closePermissionPanel")); }
    void closePrompt() override { note(QStringLiteral("meeting.closePrompt")); }
    void cleanup() override { note(QStringLiteral("meeting.cleanup")); }
    void handlePermissionCacheChanged() override { note(QStringLiteral("meeting.handlePermissionCacheChanged")); }
    QSet<QUuid> reTranscribingMessageIDs() const override {
        note(QStringLiteral("meeting.reTranscribingMessageIDs"));
        return reTranscribing;
    }
    bool isMeetingLifecycleActive() const override {
        note(QStringLiteral("meeting.isMeetingLifecycleActive"));
        return lifecycleActive;
    }

    // Keeps `done` for the test to call.
    void stopForTermination(std::function<void()> done) override {
        note(QStringLiteral("meeting.stopForTermination"));
        // Nothing here runs the callback, so the stop stays pending until the test does. A second
        // call replaces the callback kept from the first.
        terminationStopDone = std::move(done);
    }

    QStringList calls() const { return m_log.calls(); }
    // Whether a recorded call is one of the state queries rather than a step.
    static bool isQuery(const QString& call) {
        // Whole names are compared, so "meeting.isCapturing" is a query and "meeting.cleanup" a
        // step. A query added to the class must be listed here too, or it counts as a step.
        return call == u"meeting.hasUnstoppedMeeting" || call == u"meeting.stopTransactionElapsed" ||
               call == u"meeting.isCapturing" || call == u"meeting.reTranscribingMessageIDs" ||
               call == u"meeting.isMeetingLifecycleActive";
    }

    bool unstoppedMeeting = false;
    bool capturing = false;
    std::optional<double> stopElapsed;
    QSet<QUuid> reTranscribing;
    bool lifecycleActive = false;
    mutable QList<double> elapsedAskedAt;
    std::function<void()> terminationStopDone;

private:
    // Queries are const but are recorded too.
    void note(const QString& call) const { m_log.note(call); }

    // Mutable because the const queries write to it through note().
    mutable CallLog m_log;
};
