#pragma once

// Whether a meeting is starting, recording or stopping, or a stored meeting
// is being re-transcribed: the model selection and the model deletes refuse
// to run meanwhile. The meeting coordinator implements it; until it exists
// the null answers that no meeting runs. GUI thread.
class MeetingLifecycleQuery {
public:
    virtual ~MeetingLifecycleQuery() = default;
    virtual bool isMeetingLifecycleActive() const = 0;
};

class NullMeetingLifecycleQuery final : public MeetingLifecycleQuery {
public:
    bool isMeetingLifecycleActive() const override { return false; }
};
