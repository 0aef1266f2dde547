#include "llm/LLMChatStream.h"

#include "llm/TextPieceStream.h"

LLMChatChannel::LLMChatChannel(std::function<void()> onTermination)
    : m_pieces(std::make_shared<TextPieceStream>()), m_onTermination(std::move(onTermination)) {}

LLMChatChannel::~LLMChatChannel() = default;

void LLMChatChannel::yield(QString piece) {
    if (!m_terminated)
        m_pieces->yield(std::move(piece));
}

void LLMChatChannel::finish() {
    m_pieces->finish();
    terminate();
}

void LLMChatChannel::fail(std::exception_ptr error) {
    m_pieces->fail(std::move(error));
    terminate();
}

void LLMChatChannel::stopListening() {
    m_pieces->finish();
    terminate();
}

void LLMChatChannel::terminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    // Moved out first: the action may drop the last reference to what owns it.
    const std::function<void()> action = std::exchange(m_onTermination, nullptr);
    if (action)
        action();
}

LLMChatStream::LLMChatStream(std::shared_ptr<LLMChatChannel> channel) : m_channel(std::move(channel)) {}

LLMChatStream::~LLMChatStream() {
    stopListening();
}

QCoro::Task<std::optional<QString>> LLMChatStream::next() {
    // Held here so that a consumer dropping its end mid-wait leaves the buffer alive.
    const std::shared_ptr<TextPieceStream> pieces = m_channel->pieces();
    co_return co_await pieces->next();
}

void LLMChatStream::stopListening() {
    m_channel->stopListening();
}
