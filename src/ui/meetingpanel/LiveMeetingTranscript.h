#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QObject>

#include <memory>

// The running meeting's transcript as the meeting windows observe it. The
// coordinator owns the transcript and changes it in place; after each change
// it calls `publishChange`, and every view over it redraws from `changed`.
// A panel that outlives the meeting keeps showing the last state. GUI thread.
class LiveMeetingTranscript final : public QObject {
    Q_OBJECT

public:
    explicit LiveMeetingTranscript(std::shared_ptr<const MeetingTranscript> transcript, QObject* parent = nullptr);

    // The transcript as it stands now; an empty one when none was given.
    const MeetingTranscript& transcript() const { return *m_transcript; }

    void publishChange();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<const MeetingTranscript> m_transcript;
};
