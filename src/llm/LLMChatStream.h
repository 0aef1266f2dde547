#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TextPieceStream;

// The two ends of one streamed chat answer as the language model service
// hands it on: pieces in an unbounded buffer, ended once by the producer
// (finished or failed) or by the consumer, who stops listening by calling
// stopListening() or by dropping its end. Whichever ends it first runs the
// termination action, once. GUI thread.
class LLMChatChannel {
public:
    explicit LLMChatChannel(std::function<void()> onTermination);
    ~LLMChatChannel();
    LLMChatChannel(const LLMChatChannel&) = delete;
    LLMChatChannel& operator=(const LLMChatChannel&) = delete;

    // The producer's end; pieces offered after the end are dropped.
    void yield(QString piece);
    void finish();
    void fail(std::exception_ptr error);
    // The consumer's end: buffered pieces are dropped.
    void stopListening();

    bool isTerminated() const { return m_terminated; }
    const std::shared_ptr<TextPieceStream>& pieces() const { return m_pieces; }

private:
    void terminate();

    std::shared_ptr<TextPieceStream> m_pieces;
    std::function<void()> m_onTermination;
    bool m_terminated = false;
};

// The consumer's end of a chat answer. Dropping it stops listening.
class LLMChatStream {
public:
    explicit LLMChatStream(std::shared_ptr<LLMChatChannel> channel);
    ~LLMChatStream();
    LLMChatStream(const LLMChatStream&) = delete;
    LLMChatStream& operator=(const LLMChatStream&) = delete;

    // The next piece, or none once the answer has finished; rethrows the
    // stream's failure (an LLMServiceError) after the pieces before it.
    QCoro::Task<std::optional<QString>> next();
    void stopListening();

private:
    std::shared_ptr<LLMChatChannel> m_channel;
};
