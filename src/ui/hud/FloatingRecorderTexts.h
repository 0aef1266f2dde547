#pragma once
#include "state/hud/FloatingRecorderControl.h"
#include <QString>
#include <optional>
// TEMPORARY STUB (content helper provides the real one)
inline std::optional<QString> hudStateText(const FloatingRecorderState& state) {
    using K = FloatingRecorderState::Kind;
    switch (state.kind) {
    case K::recording: case K::transcribing: case K::done: return std::nullopt;
    case K::pasteFailed: return QStringLiteral("Text copied – press ⌘V to paste");
    case K::busy: return QStringLiteral("Busy");
    default: return QStringLiteral("Some state text");
    }
}
