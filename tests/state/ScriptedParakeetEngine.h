#pragma once

// A Parakeet engine on the scripted toolkit for the state's runs: a real
// engine object whose windows answer a fixed text for loud audio, can be held
// mid-run and can be made to fail.
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "core/CancelledError.h"
#include "models/parakeet/ModelFolderFixture.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "runtimes/parakeet/ParakeetAsrManager.h"
#include "support/RunTask.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace parakeet_run {

using namespace Qt::Literals::StringLiterals;

// A toolkit manager that answers `answer` for every window whose first own
// frame is loud and nothing for a quiet one; while `hold` is set a window
// waits for its release or its stop, and then a scripted failure, one per
// window, is thrown in place of the answer (so a test may script it while a
// window is held).
class ScriptedAnswerManager final : public ParakeetAsrManager {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        QString answer = u"Hello there."_s;
        std::deque<std::exception_ptr> failures;
        bool hold = false;
        int windows = 0;
        // --- Recogniser tokens of meeting windows ---
        // When set, a loud window answers these tokens instead of `answer`,
        // each 2 frames (0.16 s) long, one after the other from the window's
        // first frame; a leading "\u2581" or space starts a word, and the
        // text is the tokens joined with those marks as spaces.
        std::vector<QString> tokens;
        // The toolkit reports no token timings, text only.
        bool withoutTokenTimings = false;
    };

    explicit ScriptedAnswerManager(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    ParakeetAsrConfig config() const override { return {}; }
    std::optional<ParakeetModelVersion> loadedModelVersion() const override { return ParakeetModelVersion::tdt06bV3; }
    std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const override {
        return std::make_unique<ScriptedAnswerManager>(m_shared);
    }
    ParakeetVocabulary vocabulary() const override { return {{0, u"\u2581word"_s}}; }
    std::unique_ptr<ParakeetDecoderState> makeDecoderState(int) const override {
        struct State final : ParakeetDecoderState {
            void reset() override {}
        };
        return std::make_unique<State>();
    }
    ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState&,
                                         std::stop_token stop) override {
        std::unique_lock lock(m_shared->mutex);
        ++m_shared->windows;
        m_shared->changed.notify_all();
        while (m_shared->hold && !stop.stop_requested())
            m_shared->changed.wait_for(lock, std::chrono::milliseconds(5));
        if (stop.stop_requested())
            throw CancelledError();
        if (!m_shared->failures.empty()) {
            const std::exception_ptr failure = m_shared->failures.front();
            m_shared->failures.pop_front();
            std::rethrow_exception(failure);
        }
        ParakeetWindowHypothesis hypothesis;
        const qint64 own = input.contextFrames * 1280;
        float loudest = 0;
        for (qint64 i = own; i < std::min(own + 1280, input.validSampleCount); ++i)
            loudest = std::max(loudest, std::abs(input.samples[static_cast<size_t>(i)]));
        if (loudest > 0.01f && !m_shared->tokens.empty()) {
            for (qint64 i = 0; i < static_cast<qint64>(m_shared->tokens.size()); ++i) {
                hypothesis.tokenIds.push_back(i + 1);
                hypothesis.timestamps.push_back(input.frameOffset + 2 * i);
                hypothesis.confidences.push_back(0.8f);
                hypothesis.durations.push_back(2);
            }
        } else if (loudest > 0.01f) {
            hypothesis.tokenIds = {0};
            hypothesis.timestamps = {input.frameOffset};
            hypothesis.confidences = {0.8f};
            hypothesis.durations = {2};
        }
        hypothesis.encodedFrameCount = input.framesToDecode;
        return hypothesis;
    }
    QString tokensToText(const std::vector<qint64>& tokenIds) const override {
        if (tokenIds.empty())
            return {};
        std::lock_guard lock(m_shared->mutex);
        if (tokenIds.front() == 0)
            return m_shared->answer;
        QString text;
        for (const qint64 id : tokenIds)
            text += scriptedToken(id);
        return text.replace(u'\u2581', u' ').trimmed();
    }
    std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& tokenIds,
                                                  const std::vector<qint64>& timestamps,
                                                  const std::vector<float>& confidences,
                                                  const std::vector<qint64>& durations) const override {
        std::vector<ParakeetTokenTiming> timings;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->withoutTokenTimings)
                return timings;
        }
        for (size_t i = 0; i < tokenIds.size(); ++i) {
            QString token;
            if (tokenIds[i] == 0) {
                token = tokensToText({tokenIds[i]});
            } else {
                std::lock_guard lock(m_shared->mutex);
                token = scriptedToken(tokenIds[i]);
            }
            timings.push_back({token, tokenIds[i], timestamps[i] * 0.08, (timestamps[i] + durations[i]) * 0.08,
                               confidences[i]});
        }
        return timings;
    }
    float overallConfidence(qint64 tokenCount, bool textIsEmpty, const std::vector<float>&) const override {
        return textIsEmpty || tokenCount == 0 ? 0.0f : 0.8f;
    }
    QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun) override {
        throw std::logic_error("not used");
    }

private:
    // Under the lock; ids count the scripted tokens from 1.
    QString scriptedToken(qint64 id) const {
        const auto index = static_cast<size_t>(id - 1);
        return index < m_shared->tokens.size() ? m_shared->tokens[index] : QString();
    }

    std::shared_ptr<Shared> m_shared;
};

inline void holdWindows(ScriptedAnswerManager::Shared& answers, bool value) {
    std::lock_guard lock(answers.mutex);
    answers.hold = value;
    answers.changed.notify_all();
}
inline int windowsSeen(ScriptedAnswerManager::Shared& answers) {
    std::lock_guard lock(answers.mutex);
    return answers.windows;
}

// A Parakeet engine object on the scripted toolkit, loaded through the
// harness's model loads and handed to `state` as its loaded model; none when
// the load failed.
inline std::shared_ptr<ParakeetContext> loadScriptedParakeet(StateHarness& harness, VirevidState& state,
                                                             std::shared_ptr<ScriptedAnswerManager::Shared> answers) {
    writeModelFolder(harness.modelLoads.parakeetModelDirectory());
    harness.modelLoads.parakeetRuntime.setManagerFactory(
        [answers] { return std::make_unique<ScriptedAnswerManager>(answers); });
    std::shared_ptr<ParakeetContext> engine = harness.modelLoads.makeParakeetContext();
    runTask(engine->load(), std::chrono::seconds(30));
    if (!engine->isLoaded())
        return nullptr;
    state.parakeetContext = engine;
    state.setParakeetModelLoaded(true);
    state.setModelLoaded(true);
    state.setCanTranscribe(true);
    return engine;
}

} // namespace parakeet_run
