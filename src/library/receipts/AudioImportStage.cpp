/*
 * Converts import stages to and from their stored texts and sorts them into running and ended
 * ones.
 */
#include "library/receipts/AudioImportStage.h"

#include "library/receipts/ReceiptJson.h"

#include <array>

namespace {

// Must list the texts in enum order.
constexpr std::array<QStringView, 10> kStageRawTexts = {
    u"downloading", u"staging",  u"staged", u"waitingForModel", u"transcribing",
    u"completed",   u"noSpeech", u"recoverableInterrupted", u"failed", u"cancelled",
};

} // namespace

QString audioImportStageRawText(AudioImportStage stage) {
    return ReceiptJson::rawTextOf(kStageRawTexts, stage);
}

std::optional<AudioImportStage> audioImportStageFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<AudioImportStage>(kStageRawTexts, raw);
}

bool audioImportStageIsSuccessfulTerminal(AudioImportStage stage) {
    return stage == AudioImportStage::completed || stage == AudioImportStage::noSpeech;
}

bool audioImportStageIsInFlight(AudioImportStage stage) {
    // Relies on declaration order: a stage inserted before transcribing counts as in flight, one
    // added after it as ended.
    return static_cast<int>(stage) <= static_cast<int>(AudioImportStage::transcribing);
}
