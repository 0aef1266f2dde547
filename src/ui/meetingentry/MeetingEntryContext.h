#pragma once

#include "meeting/detection/MeetingApp.h"
#include "meeting/detection/MeetingDetectionState.h"
#include "meeting/detection/MeetingEntryVisibility.h"

#include <QObject>
#include <QString>

namespace MeetingEntryStart {

// What a manual start asks the coordinator for: the app whose meeting it
// records.
struct Request {
    MeetingApp app = MeetingApp::other;
    bool operator==(const Request&) const = default;
};

} // namespace MeetingEntryStart

// What the in-app meeting entries read of meeting detection, the meeting
// coordinator and the app-wide state, and the two ways they start a meeting.
// A narrow seam, so that the entries need neither the coordinator nor the
// state. `changed` fires whenever one of the facts may have changed; it may
// fire without a change. GUI thread.
class MeetingEntryContext : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MeetingEntryContext() override = default;

    // Meeting recording exists on this system at all; fixed for the process.
    virtual bool systemSupportsMeetingRecording() const = 0;
    // What detection believes now.
    virtual MeetingDetectionState detectionState() const = 0;
    // The coordinator records a meeting.
    virtual bool isMeetingRecording() const = 0;
    // A meeting start or stop is in flight.
    virtual bool isMeetingStartingOrFinishing() const = 0;
    // The speech model is loaded.
    virtual bool isModelLoaded() const = 0;
    // A note recording or a dictation runs.
    virtual bool isAppRecording() const = 0;

    // Hides the meeting prompt, if one is shown, without answering it.
    virtual void hidePrompt() = 0;
    // Asks the coordinator for a manual (not automatic) start of the
    // request's meeting; whether it really starts is the coordinator's decision.
    virtual void startMeeting(const MeetingEntryStart::Request& request) = 0;
    // Names the next `other` meeting `name`, as no video site and with no
    // generic application behind it.
    virtual void prepareUnnamedMeeting(const QString& name) = 0;

    // The facts as the visibility rules take them.
    MeetingEntryVisibility::Inputs inputs() const;

Q_SIGNALS:
    void changed();
};
