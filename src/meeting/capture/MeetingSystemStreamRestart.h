#pragma once

#include <QString>

#include <exception>

// What the capture manager asks of the restarter of a dead system stream.
// GUI thread.
class MeetingSystemStreamRestart {
public:
    virtual ~MeetingSystemStreamRestart() = default;
    // A new capture begins: no episode, no receipt.
    virtual void reset() = 0;
    // True when the restarter takes the stop over (restarts, absorbs it in a
    // running episode or has already given up); false leaves the meeting to
    // be interrupted.
    virtual bool handleStreamStop(std::exception_ptr error) = 0;
    virtual void noteSilencePadded(double seconds) = 0;
    virtual void timelineRejected(const QString& reason) = 0;
};

// No restarts: every dead stream interrupts the meeting.
class NullMeetingSystemStreamRestart final : public MeetingSystemStreamRestart {
public:
    void reset() override {}
    bool handleStreamStop(std::exception_ptr) override { return false; }
    void noteSilencePadded(double) override {}
    void timelineRejected(const QString&) override {}
};
