#pragma once

#include "platform/pulse/AudioInputTap.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <optional>
#include <vector>

// Record streams that tests feed by hand. The default input, refusals, the
// blocks and the streams' own events are scripted; open streams are counted.
class FakeAudioInputTap final : public AudioInputTap {
public:
    std::optional<Input> defaultInputValue = Input {1, QStringLiteral("mic"), QStringLiteral("Mic"), 48000, 1};
    std::optional<AudioInputTapError::Kind> refuseOpen;
    // How a new stream behaves: whether it reports `started` on the next
    // turn of the event loop, and whether it counts as running.
    bool startsOnOpen = true;
    bool runsOnOpen = true;

    using AudioInputTap::open;

    std::optional<Input> defaultInput() const override { return defaultInputValue; }

    std::unique_ptr<Stream> open(const Input& input, const Options& options, BlockConsumer consumer,
                                 Events events) override {
        ++opens;
        if (refuseOpen)
            throw AudioInputTapError(*refuseOpen, QStringLiteral("scripted refusal"));
        lastInput = input;
        lastOptions = options;
        lastBlockFrames = options.blockFrames;
        auto stream = std::make_unique<FakeStream>(m_live, std::move(consumer), std::move(events), runsOnOpen);
        m_current = stream->state;
        if (startsOnOpen) {
            // As the sound server does: the connection completes later.
            std::weak_ptr<State> state = stream->state;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state] {
                    if (const auto live = state.lock()) {
                        live->running = true;
                        if (live->events.started)
                            live->events.started();
                    }
                },
                Qt::QueuedConnection);
        }
        return stream;
    }

    // Hands one block to the newest open stream, as the real stream does on
    // the opening thread.
    void deliver(const std::vector<float>& samples) {
        if (const auto state = m_current.lock())
            state->consumer(samples.data(), static_cast<int>(samples.size()));
    }

    // The newest stream ends by itself, as when its device goes.
    void endCurrent(const QString& detail) {
        if (const auto state = m_current.lock()) {
            state->running = false;
            if (state->events.ended)
                state->events.ended(detail);
        }
    }

    // Whether the newest stream is open and corked.
    bool currentIsCorked() const {
        const auto state = m_current.lock();
        return state && state->corked;
    }

    int openStreams() const { return *m_live; }

    int opens = 0;
    Input lastInput;
    Options lastOptions;
    int lastBlockFrames = 0;

private:
    struct State {
        BlockConsumer consumer;
        Events events;
        bool running = false;
        bool corked = false;
    };

    struct FakeStream final : Stream {
        FakeStream(std::shared_ptr<int> live, BlockConsumer c, Events e, bool running)
            : live(std::move(live)), state(std::make_shared<State>(State {std::move(c), std::move(e), running})) {
            ++*this->live;
        }
        ~FakeStream() override { --*live; }
        bool isRunning() const override { return state->running; }
        void setCorked(bool corked) override { state->corked = corked; }
        quint64 droppedBlocks() const override { return 0; }
        std::shared_ptr<int> live;
        std::shared_ptr<State> state;
    };

    std::shared_ptr<int> m_live = std::make_shared<int>(0);
    std::weak_ptr<State> m_current;
};
