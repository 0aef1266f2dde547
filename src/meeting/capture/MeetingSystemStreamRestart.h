#pragma once

#include "meeting/store/MeetingSystemStreamInterruptionReceipt.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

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
    // An episode runs: the system side is silent because it is being
    // restarted, not because the other side stopped talking.
    virtual bool isRestarting() const = 0;
    // The capture stops: a running restart is abandoned and waited for at
    // most `waitSeconds`. A restarter that never restarts has nothing to wait for.
    virtual QCoro::Task<> meetingStopped(double /*waitSeconds*/) { co_return; }
    // This meeting's interruptions, for the system track's receipt; none
    // until the first one (and always none for a restarter that keeps no record).
    virtual std::optional<MeetingSystemStreamInterruptionReceipt> receipt() const { return std::nullopt; }

    // Set by the owner at every capture start and cleared when it detaches
    // the capture's callbacks; called on the GUI thread. An episode began;
    // the stream runs again; the restarter gave up, and the owner ends the
    // meeting's system track with `error` as the system failure, as though
    // there were no restarter.
    std::function<void()> onRestarting;
    std::function<void(int attempts, double elapsedSeconds)> onRecovered;
    std::function<void(std::exception_ptr error, MeetingSystemStreamGiveUpReason reason)> onGaveUp;
};

// No restarts: every dead stream interrupts the meeting.
class NullMeetingSystemStreamRestart final : public MeetingSystemStreamRestart {
public:
    void reset() override {}
    bool handleStreamStop(std::exception_ptr) override { return false; }
    void noteSilencePadded(double) override {}
    void timelineRejected(const QString&) override {}
    bool isRestarting() const override { return false; }
};
