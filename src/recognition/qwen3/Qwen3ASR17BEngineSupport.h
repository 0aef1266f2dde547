#pragma once

#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"

#include <QString>
#include <QStringView>

#include <exception>
#include <optional>

// Shared by the engine's own files; not for use outside the engine.

inline constexpr QStringView kQwen3LogTag = u"Qwen3ASR17B";

// The failure's own user text, as its message carries it.
QString qwen3FailureDescription(const std::exception_ptr& failure);
// A cancellation and the engine's own errors as they are; anything else as
// transcriptionFailed with its description.
std::exception_ptr qwen3EngineFailure(const std::exception_ptr& failure);
// Greedy decoding of one window of at most 30 s, with the language hint.
Qwen3AsrGenerationSettings qwen3GenerationSettings(std::optional<QString> language);
