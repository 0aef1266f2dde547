// What a system speech run's result becomes: the text cleaned, tested for
// anything said at all, committed to the note, the text typed live during a
// dictation brought up to it, the follow-up work started, the index saved,
// the Markdown transcript written and the finished sound played; and the
// live-typed text kept when a dictation ends without a usable final text.
// GUI thread only; the save and the Markdown file are written off it.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/LiveSessionRecords.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/Log.h"
#include "core/CharacterClasses.h"
#include "library/record/Message.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/PunctuationNormalization.h"
#include "text/TextUtils.h"
#include "text/TranscriptTextRules.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"
#include "state/recording/RecordingState.h"
#include "state/dispatch/DispatchState.h"
#include "state/engines/EngineRunsState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRegularExpression>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Annotations and music marks the analyser may give for sounds that are no
// speech: text between asterisks, in round, full-width round, square or
// lenticular brackets, and runs marked with music notes.
const std::array<QRegularExpression, 7>& appleSpeechAnnotationPatterns() {
    static const std::array<QRegularExpression, 7> patterns{
        QRegularExpression(u"\\*[^*\\n]*\\*"_s),   QRegularExpression(u"\\([^)\\n]*\\)"_s),
        QRegularExpression(u"（[^）\\n]*）"_s),    QRegularExpression(u"\\[[^\\]\\n]*\\]"_s),
        QRegularExpression(u"【[^】\\n]*】"_s),    QRegularExpression(u"♪[^♪\\n]*♪?"_s),
        QRegularExpression(u"♫[^♫\\n]*♫?"_s),
    };
    return patterns;
}

// A letter, a mark or a number outside every annotation.
bool hasLettersOrDigits(const QString& text) {
    QString spoken = text;
    for (const QRegularExpression& pattern : appleSpeechAnnotationPatterns())
        spoken.replace(pattern, u" "_s);
    return containsAlphanumeric(spoken);
}

} // namespace

QCoro::Task<void> SystemSpeechState::handleAppleSpeechResult(AppleSpeechTranscriptionResult result,
                                                        TranscriptionLanguage language, bool isTraditionalChinese) {
    QPointer<VirevidState> self(&m_state);
    // An import that was replaced or recycled meanwhile is left as it is.
    if (!m_state.dispatch().isTranscriptionStillWanted())
        co_return;
    m_state.dispatch().recordAppleSpeechLocale(result);

    // Only the note's own dictation stands in for an empty result: the text of
    // a dictation running beside this note belongs to that dictation.
    const bool ownLiveDictation = m_state.dispatch().isAppleSpeechLiveSessionForTranscribingNote();
    QString text = result.text.trimmed();
    if (text.isEmpty() && ownLiveDictation && m_state.voiceTyping().appleSpeechLiveVoiceTypingState->inserter)
        text = m_state.voiceTyping().appleSpeechLiveVoiceTypingState->inserter->displayedText().trimmed();

    const TranscriptTextRules::ScriptConversion converted = m_services.transcriptTextRules.convertChineseScript(
        text, result.timestampedText, language, isTraditionalChinese);
    QString laidOut = TextUtils::insertParagraphBreaksFromTimestamps(converted.text, nonEmptyText(converted.timestampedText));
    laidOut = TextUtils::stripLeadingDotsAndSpaces(laidOut);
    const auto [rawText, stats] = SentenceBoundaryRules::normalizeText(laidOut);
    if (stats != SentenceBoundaryRules::NormalizationStats{})
        logLine(u"AppleSpeech: "_s + stats.summary());
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::finalReady, u"started"_s, std::nullopt);

    const auto [finalText, finalTimestamped] =
        m_state.engineRuns().engineRunTextWithoutFillerWords(rawText, converted.timestampedText, language);

    const QString trimmedFinal = finalText.trimmed();
    if (trimmedFinal.isEmpty() || !hasLettersOrDigits(trimmedFinal)) {
        // Only counts reach the log, never the recognised text.
        const QString trimmedRaw = rawText.trimmed();
        QString reason = kLiveAndFileFailedReason.toString();
        if (!trimmedRaw.isEmpty() && !hasLettersOrDigits(trimmedRaw)) {
            logLine(u"%1 Result has no letters or digits (%2 characters; content redacted) \u2014 treated as no text"_s
                        .arg(kAppleSpeechLabel)
                        .arg(trimmedRaw.size()));
            reason = u"apple_final_no_letters_or_digits"_s;
        } else if (!trimmedRaw.isEmpty()) {
            logLine(u"%1 Result was only filler words: no letters or digits left after filler-word removal (%2 "
                    u"characters; content redacted) \u2014 treated as no text"_s.arg(kAppleSpeechLabel)
                        .arg(trimmedRaw.size()));
            reason = u"apple_final_only_filler_words"_s;
        }
        QCoro::Task<bool> preserving = preserveAppleSpeechLivePartialText(reason);
        const bool kept = co_await std::move(preserving);
        if (self && !kept) {
            QCoro::Task<bool> emptying = m_state.dispatch().handleEmptyTranscriptionResult(kAppleSpeechLabel.toString());
            co_await std::move(emptying);
        }
        co_return;
    }

    if (m_state.dispatch().discardCancelledReTranscriptionResult(kAppleSpeechLabel.toString()))
        co_return;

    // The note as it is now; a reload of the library may have replaced the
    // one the run started with.
    QString committed = finalText;
    if (const std::optional<qsizetype> index = m_state.dispatch().currentTranscribingNoteIndex()) {
        const std::shared_ptr<Message> note = m_state.messages().at(*index);
        committed = stateMessageCommit(m_services.clock, m_services.settings)
                        .applyTranscriptionResult(*note, finalText, nonEmptyText(finalTimestamped), std::nullopt);
        m_state.dispatch().markFinalTextReady();
    }

    if (m_state.dispatch().isAppleSpeechLiveSessionForTranscribingNote() &&
        m_state.voiceTyping().appleSpeechLiveVoiceTypingState->inserter) {
        const std::shared_ptr<AppleSpeechLiveVoiceTypingState> live =
            m_state.voiceTyping().appleSpeechLiveVoiceTypingState;
        // Consumed: the run's clean-up finds nothing left to release.
        std::function<void()> release = [this, live] {
            if (m_state.voiceTyping().appleSpeechLiveVoiceTypingState == live)
                m_state.voiceTyping().appleSpeechLiveVoiceTypingState.reset();
        };
        QCoro::Task<VoiceTypingLiveInsertionDisposition> inserting =
            m_state.engineRuns().commitLiveVoiceTypingFinalText(live->inserter, live->sessionID, committed,
                                           &VoiceTypingState::appleSpeechLiveInsertionDispositionBySession,
                                           std::move(release));
        co_await std::move(inserting);
        if (!self)
            co_return;
    }

    m_state.dispatch().finishCommittedTranscript(committed, m_state.currentTranscribingMessage().get());

    QCoro::Task<bool> saving = m_state.dispatch().saveCommittedTranscript();
    co_await std::move(saving);
    if (!self)
        co_return;

    // Dated by the note's own creation, not by the recording start, which
    // recording control clears before the run ends.
    const std::shared_ptr<Message> noteNow = m_state.currentTranscribingMessage();
    QCoro::Task<void> writing = m_state.engineRuns().writeMarkdownTranscript(
        noteNow, m_state.recording().recordingStartTime, finalText, finalTimestamped);
    co_await std::move(writing);
    if (!self)
        co_return;
    if (m_state.isSoundEffectsEnabled() && !(noteNow && noteNow->sourceType() == MessageSourceType::meeting))
        m_services.virevidRuns.playFinishedSound();
}

QCoro::Task<bool> SystemSpeechState::preserveAppleSpeechLivePartialText(QString reason) {
    QPointer<VirevidState> self(&m_state);
    if (!m_state.dispatch().isAppleSpeechLiveSessionForTranscribingNote())
        co_return false;
    const std::shared_ptr<AppleSpeechLiveVoiceTypingState> live = m_state.voiceTyping().appleSpeechLiveVoiceTypingState;
    const QString typed = live->inserter ? live->inserter->displayedText().trimmed() : QString();
    if (typed.isEmpty())
        co_return false;

    QCoro::Task<void> keeping = m_state.engineRuns().keepLiveTypedTextInNote(typed);
    co_await std::move(keeping);
    if (!self)
        co_return true;
    m_state.voiceTyping().appleSpeechLiveInsertionDispositionBySession.insert(
        live->sessionID, VoiceTypingLiveInsertionDisposition::partialTextPreserved);
    if (m_state.voiceTyping().appleSpeechLiveVoiceTypingState == live)
        m_state.voiceTyping().appleSpeechLiveVoiceTypingState.reset();
    m_services.voiceTypingDiagnostics.recordStage(
        live->sessionID, VoiceTypingStage::inputCompleted,
        voiceTypingLiveInsertionOutcome(VoiceTypingLiveInsertionDisposition::partialTextPreserved), reason,
        std::nullopt);
    co_return true;
}
