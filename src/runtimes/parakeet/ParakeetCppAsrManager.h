#pragma once

#include "runtimes/parakeet/ParakeetModelFileCheck.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct parakeet_context;
struct parakeet_state;

// The Parakeet library's loaded model: its context, opened without a state,
// with the file's header and vocabulary. Every manager over it holds it; the
// context is freed with the last one.
class ParakeetCppModels final : public ParakeetModels {
public:
    ParakeetCppModels(parakeet_context* context, ParakeetModelFileHeader header);
    ~ParakeetCppModels() override;
    ParakeetCppModels(const ParakeetCppModels&) = delete;
    ParakeetCppModels& operator=(const ParakeetCppModels&) = delete;

    parakeet_context* context() const { return m_context; }
    const ParakeetModelFileHeader& header() const { return m_header; }
    // By token id; the blank token has none.
    const std::vector<std::string>& pieces() const { return m_pieces; }

private:
    parakeet_context* m_context;
    ParakeetModelFileHeader m_header;
    std::vector<std::string> m_pieces;
};

// A manager over the Parakeet library (CPU only): one library state of its
// own, whose recurrent decoder state a decoder state object carries from one
// window to the next until it is reset. Window inference runs one at a time
// per manager, on a fixed small number of threads; managers over the same
// models run at once. Token times are encoder frames (1,280 samples) of the
// whole input, clamped to the window asked for.
class ParakeetCppAsrManager final : public ParakeetAsrManager {
public:
    // The cores this process may run on, shared among the managers that
    // decode windows at the same time (`concurrentManagers`), at most 4 each.
    // OpenMP threads beyond the cores spin at every barrier for a partner
    // that waits for a core, which slows a run many times over.
    static int defaultThreadCount(int concurrentManagers = 4);

    ParakeetCppAsrManager(std::shared_ptr<const ParakeetCppModels> models, int threads);
    ~ParakeetCppAsrManager() override;
    ParakeetCppAsrManager(const ParakeetCppAsrManager&) = delete;
    ParakeetCppAsrManager& operator=(const ParakeetCppAsrManager&) = delete;

    // Drops the manager's state and its hold on the models; waits for a
    // running window first.
    void releaseModels();
    int threadCount() const { return m_threads; }

    ParakeetAsrConfig config() const override { return m_config; }
    std::optional<ParakeetModelVersion> loadedModelVersion() const override;
    std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const override;
    ParakeetVocabulary vocabulary() const override;

    // Fails unless `layerCount` is the loaded decoder's.
    std::unique_ptr<ParakeetDecoderState> makeDecoderState(int layerCount) const override;
    // Decodes the window's frames (its left context included, for the
    // encoder's sake), keeps the tokens of its own frames and the warm-up
    // prefix's none. The language hint has nothing to act on: the model
    // finds the language itself.
    ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState& state,
                                         std::stop_token stop) override;

    // The pieces in order with "▁" as a space, trimmed; an id outside the
    // vocabulary reads "<unk>".
    QString tokensToText(const std::vector<qint64>& tokenIds) const override;
    // Each token from its frame for its duration (at least one frame), with
    // its piece as the vocabulary has it.
    std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& tokenIds,
                                                  const std::vector<qint64>& timestamps,
                                                  const std::vector<float>& confidences,
                                                  const std::vector<qint64>& durations) const override;
    // The mean token confidence; 0 for no tokens or no text.
    float overallConfidence(qint64 tokenCount, bool textIsEmpty, const std::vector<float>& confidences) const override;

    // The library has no dual-decode arbitration path, and the configuration
    // never asks for it: fails as the unavailable runtime does.
    QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun run) override;

private:
    QString pieceText(qint64 id) const;

    std::shared_ptr<const ParakeetCppModels> m_models;
    parakeet_state* m_state = nullptr;
    int m_threads;
    ParakeetAsrConfig m_config;
    // The decoder state whose recurrent state the library state holds; 0 for none.
    std::uint64_t m_carriedState = 0;
    mutable std::mutex m_mutex;
};
