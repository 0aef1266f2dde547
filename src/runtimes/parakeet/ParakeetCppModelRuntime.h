#pragma once

#include "runtimes/parakeet/ParakeetModelRuntime.h"

#include <span>

class ParakeetModelOpenCheck;

// The Parakeet library of the whisper.cpp tree (CPU only on Linux) as the
// toolkit's loading side. A model folder holds one weight file, the f16 one
// looked for before the q8_0 one; the file is checked before the library
// reads it, so a damaged file fails with ParakeetRuntimeError modelUnusable
// instead of one of the library's aborts, and, with an open check, opened in
// a child process first. The configuration's compute units
// and GPU precision have nothing to act on here. The library's log goes to
// ours under the tag "parakeet.cpp".
class ParakeetCppModelRuntime final : public ParakeetModelRuntime {
public:
    // `threads` per manager; 0 shares the cores among the managers a chunked
    // run decodes with at once (ParakeetCppAsrManager::defaultThreadCount()).
    // `openCheck`, when given, must outlive the runtime.
    explicit ParakeetCppModelRuntime(int threads = 0, ParakeetModelOpenCheck* openCheck = nullptr);

    // The library's short name and version ("parakeet.cpp-1.9.1"), which a
    // load's success marker is kept under.
    static QString versionTag();

    bool isAvailable() const override { return true; }
    ParakeetModelConfiguration defaultModelConfiguration() const override { return {}; }
    std::shared_ptr<ParakeetModels> loadModels(const QString& folder,
                                               const std::optional<ParakeetModelConfiguration>& configuration) override;
    // Fails unless `models` came from this runtime's loadModels.
    std::unique_ptr<ParakeetAsrManager> makeInitialisedManager(std::shared_ptr<ParakeetModels> models) override;
    void releaseModels(ParakeetAsrManager& manager) override;

    // For the benchmark only, as the yardstick the engine is measured
    // against: the library's plain whole-input run, one call over all of
    // `samples` on a fresh state of `models`' context with `threads` compute
    // threads, none of the windows, context or token handling of a manager.
    // Returns the number of tokens decoded. Fails unless `models` came from
    // this runtime's loadModels, or when the library fails.
    static qint64 transcribeWholeInputForReference(const ParakeetModels& models, std::span<const float> samples,
                                                   int threads);

private:
    int m_threads;
    ParakeetModelOpenCheck* m_openCheck;
};
