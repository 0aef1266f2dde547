#pragma once

#include "core/CancelledError.h"
#include "fakes/runtimes/onnxspeech/FakeSpeechRunner.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "support/HangBound.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The speaker diarization runner as the run's tests script it: loads record
// their options and can fail with a chosen kind or be held until the test
// lets them go; a diarization reads the whole recording, reports one
// progress fraction, then answers the scripted answer, fails, dies, or waits
// for its stop (as a real runner, a stopped or dead one stays dead).
// Thread-safe.
class FakeSpeakerDiarizationRunner final : public SpeakerDiarizationRunner {
public:
    enum class Ending { answer, runnerDies, fails, waitsForStop };

    struct Diarization {
        int load = 0;
        qint64 sampleCount = 0;
        std::optional<int> clusterCount;
        // The sum of the samples read, so a test can tell which audio came.
        double sampleSum = 0;
    };

    FakeSpeakerDiarizationRunner() : m_state(std::make_shared<State>()) {}

    // Script.
    void setAvailable(bool available) {
        std::lock_guard lock(m_state->mutex);
        m_state->available = available;
    }
    void answer(SpeakerDiarizationAnswer answer) {
        std::lock_guard lock(m_state->mutex);
        m_state->answer = std::move(answer);
    }
    // The next `count` loads fail with `kind`.
    void failLoads(int count, SpeechRunnerFailure::Kind kind = SpeechRunnerFailure::Kind::loadFailed) {
        std::lock_guard lock(m_state->mutex);
        for (int i = 0; i < count; ++i)
            m_state->loadFailures.push_back(kind);
    }
    void endNextRun(Ending ending) {
        std::lock_guard lock(m_state->mutex);
        m_state->endings.push_back(ending);
    }
    // A held diarization waits, after its first progress report, until let
    // go or stopped.
    void holdRuns(bool hold) {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->holdRuns = hold;
        }
        m_state->changed.notify_all();
    }
    void holdLoads(bool hold) {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->holdLoads = hold;
        }
        m_state->changed.notify_all();
    }
    // Each waits (bounded only against a hang) until the count is reached.
    bool waitForLoadsBegun(int count) const { return waitFor([&] { return m_state->loadsBegun >= count; }); }
    bool waitForRunsBegun(int count) const { return waitFor([&] { return m_state->runsBegun >= count; }); }

    // Records.
    std::vector<SpeakerDiarizationLoadOptions> loads() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->loads;
    }
    std::vector<Diarization> diarizations() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->diarizations;
    }
    // Runners not yet ended.
    int liveModels() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->liveModels;
    }
    // Waits until every loaded model is released: the run that held one may
    // let go of it on the pool thread after the run itself has ended.
    bool waitForNoLiveModels() const {
        return waitFor([this] { return m_state->liveModels == 0; });
    }

    bool isAvailable() const override {
        std::lock_guard lock(m_state->mutex);
        return m_state->available;
    }
    std::unique_ptr<LoadedSpeakerDiarizationModel> loadSpeakerDiarization(
        const SpeakerDiarizationLoadOptions& options) override {
        std::unique_lock lock(m_state->mutex);
        m_state->loads.push_back(options);
        ++m_state->loadsBegun;
        m_state->changed.notify_all();
        m_state->changed.wait(lock, [this] { return !m_state->holdLoads; });
        if (!m_state->available)
            throw failure(SpeechRunnerFailure::Kind::unavailable);
        if (!m_state->loadFailures.empty()) {
            const SpeechRunnerFailure::Kind kind = m_state->loadFailures.front();
            m_state->loadFailures.pop_front();
            throw failure(kind);
        }
        ++m_state->liveModels;
        return std::make_unique<Model>(m_state, int(m_state->loads.size()));
    }

    static SpeechRunnerFailure failure(SpeechRunnerFailure::Kind kind) { return FakeSpeechRunner::failure(kind); }

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable_any changed;
        bool available = true;
        bool holdLoads = false;
        bool holdRuns = false;
        SpeakerDiarizationAnswer answer;
        std::deque<SpeechRunnerFailure::Kind> loadFailures;
        std::deque<Ending> endings;
        int loadsBegun = 0;
        int runsBegun = 0;
        int liveModels = 0;
        std::vector<SpeakerDiarizationLoadOptions> loads;
        std::vector<Diarization> diarizations;
    };

    template <typename Done>
    bool waitFor(Done done) const {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, kHangBound, done);
    }

    class Model final : public LoadedSpeakerDiarizationModel {
    public:
        Model(std::shared_ptr<State> state, int load) : m_state(std::move(state)), m_load(load) {}
        ~Model() override {
            std::lock_guard lock(m_state->mutex);
            --m_state->liveModels;
            m_state->changed.notify_all();
        }

        SpeakerDiarizationAnswer diarize(qint64 sampleCount,
                                         const std::function<void(qint64, qint64, float*)>& read,
                                         std::optional<int> clusterCount,
                                         const std::function<void(double)>& progress, std::stop_token stop) override {
            if (m_dead)
                throw failure(SpeechRunnerFailure::Kind::runnerDied);
            Diarization diarization{m_load, sampleCount, clusterCount, 0};
            std::vector<float> block(16'000);
            for (qint64 start = 0; start < sampleCount; start += qint64(block.size())) {
                const qint64 count = std::min<qint64>(qint64(block.size()), sampleCount - start);
                read(start, count, block.data());
                for (qint64 i = 0; i < count; ++i)
                    diarization.sampleSum += double(block[std::size_t(i)]);
            }
            progress(0.5);
            std::unique_lock lock(m_state->mutex);
            m_state->diarizations.push_back(diarization);
            ++m_state->runsBegun;
            m_state->changed.notify_all();
            if (!m_state->changed.wait(lock, stop, [this] { return !m_state->holdRuns; })) {
                m_dead = true;
                throw CancelledError();
            }
            Ending ending = Ending::answer;
            if (!m_state->endings.empty()) {
                ending = m_state->endings.front();
                m_state->endings.pop_front();
            }
            switch (ending) {
            case Ending::answer:
                break;
            case Ending::runnerDies:
                m_dead = true;
                throw failure(SpeechRunnerFailure::Kind::runnerDied);
            case Ending::fails:
                throw failure(SpeechRunnerFailure::Kind::transcriptionFailed);
            case Ending::waitsForStop:
                m_state->changed.wait(lock, stop, [] { return false; });
                m_dead = true;
                throw CancelledError();
            }
            SpeakerDiarizationAnswer answer = m_state->answer;
            lock.unlock();
            progress(1.0);
            return answer;
        }
        bool isAlive() const override { return !m_dead; }

    private:
        std::shared_ptr<State> m_state;
        int m_load;
        std::atomic<bool> m_dead{false};
    };

    std::shared_ptr<State> m_state;
};
