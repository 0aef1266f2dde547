#pragma once

#include "platform/pulse/AudioInputTap.h"

#include <memory>
#include <optional>
#include <vector>

// Record streams that tests feed by hand. The default input, refusals and
// the blocks are scripted; open streams are counted.
class FakeAudioInputTap final : public AudioInputTap {
public:
    std::optional<Input> defaultInputValue = Input {1, QStringLiteral("mic"), QStringLiteral("Mic"), 48000, 1};
    std::optional<AudioInputTapError::Kind> refuseOpen;

    std::optional<Input> defaultInput() const override { return defaultInputValue; }

    std::unique_ptr<Stream> open(const Input& input, int blockFrames, BlockConsumer consumer) override {
        ++opens;
        if (refuseOpen)
            throw AudioInputTapError(*refuseOpen, QStringLiteral("scripted refusal"));
        lastInput = input;
        lastBlockFrames = blockFrames;
        auto stream = std::make_unique<FakeStream>(m_live, std::move(consumer));
        m_current = stream->consumer;
        return stream;
    }

    // Hands one block to the newest open stream, as the real stream does on
    // the opening thread.
    void deliver(const std::vector<float>& samples) {
        if (const auto consumer = m_current.lock())
            (*consumer)(samples.data(), static_cast<int>(samples.size()));
    }

    int openStreams() const { return *m_live; }

    int opens = 0;
    Input lastInput;
    int lastBlockFrames = 0;

private:
    struct FakeStream final : Stream {
        FakeStream(std::shared_ptr<int> live, BlockConsumer c)
            : live(std::move(live)), consumer(std::make_shared<BlockConsumer>(std::move(c))) {
            ++*this->live;
        }
        ~FakeStream() override { --*live; }
        std::shared_ptr<int> live;
        std::shared_ptr<BlockConsumer> consumer;
    };

    std::shared_ptr<int> m_live = std::make_shared<int>(0);
    std::weak_ptr<BlockConsumer> m_current;
};
