/*
 * Holds the meeting and recording state a test sets and hands it to the code that reads the
 * context. A setter stores its value before it emits changed, so a listener that reads back from
 * its slot sees the new state. Requests to start or prepare a meeting or to hide the prompt are
 * only logged and alter no state, so a test that wants a recording to follow sets it itself.
 */
#pragma once

#include "meeting/detection/MeetingStartStopActivity.h"
#include "ui/meetingentry/MeetingEntryContext.h"

#include <QList>
#include <QMetaMethod>
#include <QString>
#include <QStringList>

// The entries' context that tests script: each setter announces its change
// as the program's sources do; the coordinator's busy counter is a real
// `MeetingStartStopActivity`. Records the calls in their order.
class FakeMeetingEntryContext final : public MeetingEntryContext {
public:
    explicit FakeMeetingEntryContext(bool supportsMeetingRecording = true)
        : m_supports(supportsMeetingRecording) {
        // Listeners hear of the counter through the same signal as the setters' changes. Qt
        // notifies the sender of a connection, here activity, so this one does not add to
        // changedConnections.
        connect(&activity, &MeetingStartStopActivity::inFlightChanged, this, &MeetingEntryContext::changed);
    }

    MeetingStartStopActivity activity;
    // "hidePrompt", "start(<app>)", "prepareUnnamed(<name>)", in call order.
    QStringList calls;
    QList<MeetingApp> starts;

    bool systemSupportsMeetingRecording() const override { return m_supports; }
    MeetingDetectionState detectionState() const override { return m_detection; }
    bool isMeetingRecording() const override { return m_meetingRecording; }
    bool isMeetingStartingOrFinishing() const override { return activity.inFlight(); }
    bool isModelLoaded() const override { return m_modelLoaded; }
    bool isAppRecording() const override { return m_appRecording; }
    void hidePrompt() override { calls.append(QStringLiteral("hidePrompt")); }
    void startMeeting(const MeetingEntryStart::Request& request) override {
        // Keeps the app as a value to compare, while calls holds its raw text in order with the
        // other requests.
        starts.append(request.app);
        calls.append(QStringLiteral("start(") + rawText(request.app) + QStringLiteral(")"));
    }
    void prepareUnnamedMeeting(const QString& name) override {
        calls.append(QStringLiteral("prepareUnnamed(") + name + QStringLiteral(")"));
    }

    // Emits even when the state is the same as before, as do the setters below.
    void setDetectionState(const MeetingDetectionState& state) {
        m_detection = state;
        Q_EMIT changed();
    }
    void setMeetingRecording(bool recording) {
        m_meetingRecording = recording;
        Q_EMIT changed();
    }
    void setModelLoaded(bool loaded) {
        m_modelLoaded = loaded;
        Q_EMIT changed();
    }
    void setAppRecording(bool recording) {
        m_appRecording = recording;
        Q_EMIT changed();
    }

    // Connections to `changed` now: what subscribed, and did not go.
    int changedConnections = 0;

protected:
    void connectNotify(const QMetaMethod& signal) override {
        // Qt reports connections to this object's other signals here too, such as destroyed, and
        // those must not count.
        if (signal == QMetaMethod::fromSignal(&MeetingEntryContext::changed))
            ++changedConnections;
    }
    void disconnectNotify(const QMetaMethod& signal) override {
        if (signal == QMetaMethod::fromSignal(&MeetingEntryContext::changed))
            --changedConnections;
    }

private:
    bool m_supports;
    MeetingDetectionState m_detection;
    bool m_meetingRecording = false;
    bool m_modelLoaded = false;
    bool m_appRecording = false;
};
