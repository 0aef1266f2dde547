/*
 * Turns a note's route receipt into one line of space-separated key=value tokens, paired with the
 * receipt's time as a number. Fixed tokens come first, then those whose value exists, and the
 * outcome last.
 */
#include "diagnosticsreport/TranscriptionReceiptLine.h"

#include "core/Redaction.h"
#include "diagnostics/InternetDateTime.h"
#include "library/receipts/AudioImportStage.h"
#include "library/record/Message.h"
#include "library/record/MessageSourceType.h"
#include "library/record/MessageStatus.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// The order of the checks decides the word. A failed note whose text is the no-speech placeholder
// gives "no_speech", not "error", and a character count is reached only once no speech, failure
// and a missing final transcript are ruled out.
QString receiptOutcome(const Message& note, const QString& noSpeechText) {
    const TranscriptionState state = resolvedTranscriptionState(note);
    if (state.status == MessageTranscriptionStatus::noSpeech)
        return u"no_speech"_s;
    if (note.text() == noSpeechText)
        return u"no_speech"_s;
    // Only the presence of a failure detail is told, not its text.
    if (state.status == MessageTranscriptionStatus::failed)
        return state.failureDetail ? u"error detail=yes"_s : u"error"_s;
    if (lacksFinalTranscript(note))
        return u"placeholder"_s;
    return u"committed chars="_s + QString::number(userPerceivedCharacterCount(note.text()));
}

} // namespace

std::optional<TranscriptionReceiptLine> transcriptionReceiptLine(const Message& note, const QString& noSpeechText) {
    const std::optional<ASRRouteReceipt>& found = note.asrRouteReceipt();
    if (!found)
        return std::nullopt;
    const ASRRouteReceipt& receipt = *found;
    QStringList tokens{
        u"at="_s + formatInternetDateTime(receipt.createdAt),
        u"source="_s + messageSourceTypeRawText(note.sourceType()),
        u"deleted="_s + (note.isDeleted() ? u"true"_s : u"false"_s),
        u"backend="_s + receipt.backend,
        u"model="_s + receipt.model,
        u"lang="_s + receipt.requestedLanguage + u'/' + receipt.effectiveLanguage + u'/' + receipt.detectedLanguage,
        u"fallback="_s + receipt.fallbackReason,
        u"segmentation="_s + receipt.segmentation,
    };
    // From here on a missing value leaves its token out, so an absent confidence can be told from
    // a measured 0.00. Two decimals turn 0.876 into "0.88".
    if (receipt.detectionConfidence)
        tokens.append(u"confidence="_s + QString::number(*receipt.detectionConfidence, 'f', 2));
    if (note.cachedAudioDuration())
        tokens.append(u"duration_s="_s + QString::number(*note.cachedAudioDuration(), 'f', 1));
    if (receipt.audioPreparation)
        tokens.append(u"preparation="_s + *receipt.audioPreparation);
    // Three decimals: a ratio of 0.9876 reads "coverage=0.988".
    if (receipt.inputCoverageRatio)
        tokens.append(u"coverage="_s + QString::number(*receipt.inputCoverageRatio, 'f', 3));
    if (receipt.virevidExecution) {
        // Gives the terminal state and the number of windows, as in "/windows=3", without anything
        // from the windows themselves.
        tokens.append(u"virevid="_s + virevidExecutionTerminalRawText(receipt.virevidExecution->result.terminal) +
                      u"/windows="_s + QString::number(receipt.virevidExecution->windows.size()));
    }
    if (receipt.resolvedLocaleIdentifier)
        tokens.append(u"apple_locale="_s + *receipt.resolvedLocaleIdentifier);
    if (receipt.systemAssetState)
        tokens.append(u"apple_asset="_s + *receipt.systemAssetState);
    if (note.audioImportTransaction())
        tokens.append(u"import_stage="_s + audioImportStageRawText(note.audioImportTransaction()->stage));
    // The outcome may hold a space and a second token, as in "outcome=error detail=yes".
    tokens.append(u"outcome="_s + receiptOutcome(note, noSpeechText));
    return TranscriptionReceiptLine{receipt.createdAt, tokens.join(u' ')};
}
