/*
 * Builds the status texts from English literals or from the translations, and derives from them
 * the collections that stored texts are compared with. `shared` keeps the result of its first
 * `resolve`, so the interface language must be set before that call; a later change does not reach
 * it.
 */
#include "library/status/StatusTexts.h"

#include "text/StatusPlaceholderTexts.h"

using namespace Qt::Literals::StringLiterals;

StatusTexts StatusTexts::english() {
    return StatusTexts{
        .noSpeechDetected = u"No speech detected"_s,
        .voiceTypingFailure = u"Transcription failed; audio saved"_s,
        .transcriptionFailed = u"Transcription failed"_s,
        .noTranscriptAvailable = u"No transcript available"_s,
        .recovered = u"Recovered"_s,
        .transcribing = u"Transcribing..."_s,
        .loadingModel = u"Loading model..."_s,
        .processingAudio = u"Processing audio..."_s,
        .extractingAudio = u"Extracting audio..."_s,
    };
}

StatusTexts StatusTexts::resolve() {
    // The initialisers must keep the order in which the fields are declared. A field left out
    // would still compile and stay an empty string.
    return StatusTexts{
        .noSpeechDetected = kNoSpeechDetected.text(),
        .voiceTypingFailure = kVoiceTypingFailure.text(),
        .transcriptionFailed = kTranscriptionFailed.text(),
        .noTranscriptAvailable = kNoTranscriptAvailable.text(),
        .recovered = kRecovered.text(),
        .transcribing = kTranscribing.text(),
        .loadingModel = kLoadingModel.text(),
        .processingAudio = kProcessingAudio.text(),
        .extractingAudio = kExtractingAudio.text(),
    };
}

const StatusTexts& StatusTexts::shared() {
    static const StatusTexts texts = resolve();
    return texts;
}

QStringList StatusTexts::noTranscriptTexts() const {
    // In English the first two entries are equal, as are the last two; that does no harm, since
    // the list is only searched for a match. The third is built from its parts, as in "(Recovered)
    // No transcript available".
    return {
        noTranscriptAvailable,
        u"No transcript available"_s,
        u"("_s + recovered + u") "_s + noTranscriptAvailable,
        u"(Recovered) No transcript available"_s,
    };
}

QSet<QString> StatusTexts::statusPlaceholderTexts() const {
    // A copy, so the additions below do not touch the fixed set; a text already in it is not
    // stored twice.
    QSet<QString> texts = allStatusPlaceholderTexts().texts();
    texts << transcribing << loadingModel << processingAudio << extractingAudio;
    return texts;
}
