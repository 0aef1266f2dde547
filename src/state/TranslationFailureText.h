#pragma once

#include <QString>

#include <exception>
#include <optional>

enum class TranslationFailureKind;

// What the user is told about a failed translation, localised.
QString translationFailureKindMessage(TranslationFailureKind kind);

// Whether trying the same translation again can help: not while the pair's
// translator is missing (a package to install, or none at all).
bool translationFailureOffersRetry(TranslationFailureKind kind);

// Why a translation failed, from what the translation service threw. An
// error of another kind (a cancellation, say) is a failure of the service,
// or a missing package while the pair's translator was being readied.
TranslationFailureKind classifyTranslationFailure(const std::exception& error, bool assetDownloadInvolved);

// A translated subtitle export's text for a failure the user can act on (the
// language not told, the pair's package missing, the pair not translated);
// none for the rest, which show the export's own generic text.
std::optional<QString> actionableTranslationFailureText(const std::exception& error, bool assetDownloadInvolved);
