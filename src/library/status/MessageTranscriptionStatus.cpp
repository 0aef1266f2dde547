/*
 * Converts a transcription status to its raw text and back, and gives the headline for the
 * outcomes that have one. Reading back searches the list of all statuses with the writing
 * function, so each raw word is spelled in one place.
 */
#include "library/status/MessageTranscriptionStatus.h"

#include "core/LocalizedText.h"
#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kFailedHeadline{"MessageTranscriptionStatus", "Transcription failed",
                                        "Failed transcription headline"};
constexpr LocalizedText kNoSpeechHeadline{"MessageTranscriptionStatus", "No speech detected", ""};

} // namespace

// These words are what `persistedTranscriptionStatusValue` hands out for storing, so changing one
// would leave values already stored unrecognised. Note that `noSpeech` is written `no_speech`,
// unlike its enumerator.
QString messageTranscriptionStatusRawText(MessageTranscriptionStatus value) {
    switch (value) {
    case MessageTranscriptionStatus::normal: return u"normal"_s;
    case MessageTranscriptionStatus::failed: return u"failed"_s;
    case MessageTranscriptionStatus::noSpeech: return u"no_speech"_s;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {};
}

std::optional<MessageTranscriptionStatus> messageTranscriptionStatusFromRaw(QStringView raw) {
    return valueFromRawText<MessageTranscriptionStatus>(allMessageTranscriptionStatuses(),
                                                        raw, messageTranscriptionStatusRawText);
}

std::optional<QString> messageTranscriptionStatusLocalizedHeadline(MessageTranscriptionStatus status) {
    switch (status) {
    case MessageTranscriptionStatus::normal: return std::nullopt;
    case MessageTranscriptionStatus::failed: return kFailedHeadline.text();
    case MessageTranscriptionStatus::noSpeech: return kNoSpeechHeadline.text();
    }
    return std::nullopt;
}

const std::vector<MessageTranscriptionStatus>& allMessageTranscriptionStatuses() {
    // A new enumerator must be added here by hand: the compiler does not check this list, and a
    // status left out could be written but not read back.
    static const std::vector<MessageTranscriptionStatus> values{
        MessageTranscriptionStatus::normal,
        MessageTranscriptionStatus::failed,
        MessageTranscriptionStatus::noSpeech,
    };
    return values;
}
