/*
 * Splits a scripted speech runner into a thin front object and a shared state block that the
 * models it hands out also hold, so script changes reach models already loaded and a model may
 * outlive the runner. A load records its options, then either throws or returns a model tagged
 * with the load's number; that model reads its answers and failures from the same block. One mutex
 * guards the block, and one condition variable serves both directions: tests waiting for
 * transcriptions to begin, and transcriptions waiting to be let go.
 */
#pragma once

#include "runtimes/onnxspeech/SpeechRunner.h"
#include "support/HangBound.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The speech runner as the runtime tests script it: loads record their
// options, transcriptions answer the scripted results in order (then the
// last one again; an empty result before any), and any load or
// transcription can fail with a chosen kind. Transcriptions can be held
// until the test lets them go. A model whose runner died stays dead, as a
// real runner's would. Thread-safe.
class FakeSpeechRunner final : public SpeechRunner {
public:
    struct Transcription {
        // Which load (from 1) answered it.
        int load = 0;
        qsizetype sampleCount = 0;
    };

    FakeSpeechRunner() : m_state(std::make_shared<State>()) {}

    // Script.
    void setAvailable(bool available) {
        std::lock_guard lock(m_state->mutex);
        m_state->available = available;
    }
    void answer(OnnxSpeechResult result) {
        std::lock_guard lock(m_state->mutex);
        m_state->answers.push_back(std::move(result));
    }
    // Armed for one load: a later call before that load replaces the kind rather than queueing a
    // second failure.
    void failNextLoad(SpeechRunnerFailure::Kind kind) {
        std::lock_guard lock(m_state->mutex);
        m_state->loadFailure = kind;
    }
    void failNextTranscription(SpeechRunnerFailure::Kind kind) {
        std::lock_guard lock(m_state->mutex);
        m_state->transcriptionFailure = kind;
    }
    void holdTranscriptions(bool hold) {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->hold = hold;
        }
        m_state->changed.notify_all();
    }
    // Waits (bounded only against a hang) until `count` transcriptions have begun.
    bool waitForTranscriptionsBegun(int count) const {
        // `begun` is a running total that is never reset, so `count` includes transcriptions from
        // before this call; the result is false when the bound passes first.
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, kHangBound, [&] { return m_state->begun >= count; });
    }

    // Records.
    std::vector<SenseVoiceOnnxOptions> senseVoiceLoads() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->senseVoiceLoads;
    }
    std::vector<Qwen3AsrOnnxOptions> qwen3Loads() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->qwen3Loads;
    }
    std::vector<Transcription> transcriptions() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->transcriptions;
    }
    // Runners not yet ended.
    int liveModels() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->liveModels;
    }

    bool isAvailable() const override {
        std::lock_guard lock(m_state->mutex);
        return m_state->available;
    }
    std::unique_ptr<LoadedSpeechModel> loadSenseVoice(const SenseVoiceOnnxOptions& options) override {
        std::lock_guard lock(m_state->mutex);
        m_state->senseVoiceLoads.push_back(options);
        return loadLocked();
    }
    std::unique_ptr<LoadedSpeechModel> loadQwen3Asr(const Qwen3AsrOnnxOptions& options) override {
        std::lock_guard lock(m_state->mutex);
        m_state->qwen3Loads.push_back(options);
        return loadLocked();
    }

    static SpeechRunnerFailure failure(SpeechRunnerFailure::Kind kind) {
        return SpeechRunnerFailure(kind, QStringLiteral("speech_runner_scripted"),
                                   QStringLiteral("The scripted runner failed (%1).").arg(static_cast<int>(kind)),
                                   QStringLiteral("scripted failure %1").arg(static_cast<int>(kind)));
    }

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        bool available = true;
        std::deque<OnnxSpeechResult> answers;
        OnnxSpeechResult lastAnswer;
        std::optional<SpeechRunnerFailure::Kind> loadFailure;
        std::optional<SpeechRunnerFailure::Kind> transcriptionFailure;
        bool hold = false;
        int loads = 0;
        int begun = 0;
        int liveModels = 0;
        std::vector<SenseVoiceOnnxOptions> senseVoiceLoads;
        std::vector<Qwen3AsrOnnxOptions> qwen3Loads;
        std::vector<Transcription> transcriptions;
    };

    class Model final : public LoadedSpeechModel {
    public:
        Model(std::shared_ptr<State> state, int load) : m_state(std::move(state)), m_load(load) {}
        // A model must not be destroyed while its thread holds the state's mutex, because this
        // locks it again.
        ~Model() override {
            std::lock_guard lock(m_state->mutex);
            --m_state->liveModels;
        }
        OnnxSpeechResult transcribe(std::span<const float> samples) override {
            std::unique_lock lock(m_state->mutex);
            // Counted before the hold and the dead check, so held calls and calls on a dead model
            // are included here, while `transcriptions` leaves both out until they pass.
            ++m_state->begun;
            m_state->changed.notify_all();
            // Waiting gives up the mutex, so a test can still script an answer or failure for a
            // call that is already held.
            m_state->changed.wait(lock, [this] { return !m_state->hold; });
            if (m_dead)
                throw failure(SpeechRunnerFailure::Kind::runnerDied);
            m_state->transcriptions.push_back({m_load, static_cast<qsizetype>(samples.size())});
            if (const auto kind = std::exchange(m_state->transcriptionFailure, std::nullopt)) {
                // Any kind except transcriptionFailed kills this model for good; other loaded
                // models are unaffected. The failing call is recorded but takes no answer from the
                // queue.
                m_dead = *kind != SpeechRunnerFailure::Kind::transcriptionFailed;
                throw failure(*kind);
            }
            if (!m_state->answers.empty()) {
                m_state->lastAnswer = std::move(m_state->answers.front());
                m_state->answers.pop_front();
            }
            return m_state->lastAnswer;
        }

    private:
        std::shared_ptr<State> m_state;
        int m_load;
        bool m_dead = false;
    };

    // The caller must hold the mutex. `loads` counts failed attempts too: if the first load fails
    // and the second succeeds, the second's transcriptions carry load 2.
    std::unique_ptr<LoadedSpeechModel> loadLocked() {
        ++m_state->loads;
        if (!m_state->available)
            throw failure(SpeechRunnerFailure::Kind::unavailable);
        // Reached only when available, so a load refused as unavailable leaves the scripted
        // failure armed for the next one.
        if (const auto kind = std::exchange(m_state->loadFailure, std::nullopt))
            throw failure(*kind);
        ++m_state->liveModels;
        return std::make_unique<Model>(m_state, m_state->loads);
    }

    std::shared_ptr<State> m_state;
};
