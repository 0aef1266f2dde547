#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Why a Virevid model could not be made ready, as the load diagnostics
// record it.
enum class VirevidModelLoadFailureReason {
    // The library made no context from the file.
    contextLoadFailed,
    // A context was made, but no decoding state for it.
    stateInitFailed,
    // The temporary link that hides a damaged Core ML encoder could not be made.
    linkPrepFailed,
    // The model file is not the size the catalogue lists; nothing was loaded.
    incompleteFiles,
};

// "context_load_failed", "state_init_failed", "link_prep_failed", "incomplete_files".
QString virevidModelLoadFailureReasonRawText(VirevidModelLoadFailureReason reason);
// Only the exact raw texts.
std::optional<VirevidModelLoadFailureReason> virevidModelLoadFailureReasonFromRaw(QStringView raw);
