#pragma once

// Shared by the tests of the SenseVoice and Qwen3-ASR runtimes over the
// speech runner.

#include "fakes/runtimes/onnxspeech/FakeSpeechRunner.h"
#include "runtimes/mlx/MlxError.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

inline void touchFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// How a call failed, as the engines tell failures apart: counted by their
// crash breakers (MlxError) or one of the loader's kinds.
struct MlxOutcome {
    bool counted = false;
    std::optional<MlxLoaderError::Kind> loader;
    bool operator==(const MlxOutcome&) const = default;
};

inline const MlxOutcome kCountedByTheBreaker {true, std::nullopt};

inline MlxOutcome loaderError(MlxLoaderError::Kind kind) {
    return {false, kind};
}

inline MlxOutcome outcomeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const MlxError&) {
        return kCountedByTheBreaker;
    } catch (const MlxLoaderError& error) {
        return loaderError(error.kind());
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
}

// Each way a load in the runner fails, as the engines tell failures apart:
// a runner that crashed or hung counts as a crash of the engine's library,
// a refused model and a missing runner are loader errors.
inline void expectEachLoadFailureMapped(FakeSpeechRunner& runner, const std::function<void()>& load) {
    using Kind = SpeechRunnerFailure::Kind;
    const std::pair<Kind, MlxOutcome> cases[] = {
        {Kind::unavailable, loaderError(MlxLoaderError::Kind::runtimeUnavailable)},
        {Kind::loadFailed, loaderError(MlxLoaderError::Kind::unreadableModel)},
        {Kind::loadCrashed, kCountedByTheBreaker},
        {Kind::timedOut, kCountedByTheBreaker},
    };
    for (const auto& [kind, outcome] : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        runner.failNextLoad(kind);
        EXPECT_EQ(outcomeOf(load), outcome);
    }
}
