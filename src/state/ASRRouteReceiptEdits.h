#pragma once

#include <QString>

#include <optional>

struct ASRRouteReceipt;
struct NormalizedAudioSourceReceipt;
struct VirevidExecutionReceipt;
struct VirevidLanguageRoute;

// Edits of a note's route receipt that a run hands to
// DispatchState::recordASRRouteReceipt with its own values.

// The normalised copy the engine read: how it was decoded, how much of the
// source it covers (decoded over expected duration, not clamped at 1; 0 when
// the expected duration is unknown) and its SHA-256.
void applyNormalizedInputToRouteReceipt(ASRRouteReceipt& receipt, const NormalizedAudioSourceReceipt& source);

// The language a Virevid run settled on and its execution record; a run
// without an execution record leaves none on the receipt.
void applyVirevidLanguageRouteToRouteReceipt(ASRRouteReceipt& receipt, const VirevidLanguageRoute& route,
                                             const std::optional<VirevidExecutionReceipt>& execution);

// A system speech run's locale, running system, asset state ("installed",
// or "<state>_status_bypass" when `bypassedState` is given) and segmentation.
enum class AppleSpeechAssetState;
void applyAppleSpeechRunToRouteReceipt(ASRRouteReceipt& receipt, const QString& locale,
                                       std::optional<AppleSpeechAssetState> bypassedState,
                                       const QString& segmentation);

// The build of the running system as route receipts record it: BUILD_ID of
// /etc/os-release; none when the file cannot be read or names no build.
std::optional<QString> currentOSBuildVersion();
// The same, read from the given os-release file.
std::optional<QString> osBuildVersionFromOsRelease(const QString& path);
