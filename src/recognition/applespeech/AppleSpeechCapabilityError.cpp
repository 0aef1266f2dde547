/*
 * Builds the capability service's exceptions from one constexpr table, in which each kind selects
 * the row with its code and its localised user text. The constructor hands the base Error that
 * code, the user text and a log detail made of the code and the payload, if any. The enum value
 * doubles as the table index, so a kind and its row have to be added, moved or removed together.
 */
#include "recognition/applespeech/AppleSpeechCapabilityError.h"

#include "core/LocalizedText.h"

#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

struct KindText {
    const char* code;
    LocalizedText text;
};

// In the order of AppleSpeechCapabilityError::Kind.
constexpr KindText kKindTexts[] = {
    {"unsupported_locale",
     {"AppleSpeech", "apple_speech_error_unavailable_language", "Apple Speech locale unavailable",
      "The system speech engine has no model for this language."}},
    {"asset_unavailable",
     {"AppleSpeech", "apple_speech_error_asset_unavailable", "Apple Speech asset unavailable",
      "The speech model for this language is not installed."}},
    {"installation_failed",
     {"AppleSpeech", "apple_speech_error_download_failed", "Apple Speech download failed",
      "The speech model for this language could not be installed. Install its model package with your "
      "system's package manager (for English: sudo apt install pocketsphinx-en-us), then try again."}},
    {"rollout_disabled",
     {"AppleSpeech", "apple_speech_error_preview_disabled", "Apple Speech preview disabled",
      "The system speech engine is switched off."}},
    {"unsupported_os",
     {"AppleSpeech", "apple_speech_error_newer_system", "Apple Speech OS requirement",
      "The system speech engine needs a newer system."}},
    {"unsupported_hardware",
     {"AppleSpeech", "apple_speech_error_unavailable_device", "Apple Speech device unavailable",
      "The system speech engine is not available on this computer."}},
    {"reservation_limit",
     {"AppleSpeech", "apple_speech_error_release_language", "Apple Speech asset reservation limit",
      "Too many speech languages are kept ready. Release the languages you no longer use, then try again."}},
    {"installation_cancelled",
     {"AppleSpeech", "apple_speech_error_download_cancelled", "Apple Speech download cancelled",
      "The speech model download was cancelled."}},
};
// Catches a kind added or removed without its row, as long as installationCancelled stays the last
// enumerator: its value 7 plus 1 must equal the 8 rows. Two swapped rows pass unnoticed, so the
// order has to be kept by hand.
static_assert(std::size(kKindTexts) ==
              static_cast<size_t>(AppleSpeechCapabilityError::Kind::installationCancelled) + 1);

// The index is not checked at run time, so the kind must be a declared enumerator.
const KindText& kindText(AppleSpeechCapabilityError::Kind kind) {
    return kKindTexts[static_cast<size_t>(kind)];
}

// For unsupportedLocale with the payload "xx-YY" this gives "unsupported_locale: xx-YY". A payload
// that is present but empty still adds the colon.
QString logDetailFor(AppleSpeechCapabilityError::Kind kind, const std::optional<QString>& payload) {
    const QString code = QString::fromUtf8(kindText(kind).code);
    return payload ? code + u": "_s + *payload : code;
}

} // namespace

// The base is initialised before the members, so the log detail reads the payload before it is
// moved into m_payload.
AppleSpeechCapabilityError::AppleSpeechCapabilityError(Kind kind, std::optional<QString> payload)
    : Error(QString::fromUtf8(kindText(kind).code), kindText(kind).text.text(), logDetailFor(kind, payload)),
      m_kind(kind), m_payload(std::move(payload)) {
    setKindIndex(static_cast<int>(kind));
}
