#pragma once

#include "core/OneShotResult.h"

#include <QString>

#include <memory>

class Qwen3AsrStreamingSession;

// A live session on the Qwen3-ASR model: the library's streaming session and
// the result that its final text (or failure) settles. Identified by the
// record itself: a request about an earlier session never ends a newer one.
// Lives on the engine's thread.
class Qwen3ASR17BLiveSession {
public:
    Qwen3ASR17BLiveSession(std::shared_ptr<Qwen3AsrStreamingSession> session,
                           std::shared_ptr<OneShotResult<QString>> resultTask)
        : session(std::move(session)), resultTask(std::move(resultTask)) {}

    const std::shared_ptr<Qwen3AsrStreamingSession> session;
    const std::shared_ptr<OneShotResult<QString>> resultTask;

private:
    friend class Qwen3ASR17BContext;
    // Its in-flight mark was given back: whichever way ends the session
    // first does that, once.
    bool m_ended = false;
    // A finish is waiting for the result.
    bool m_finishing = false;
};
