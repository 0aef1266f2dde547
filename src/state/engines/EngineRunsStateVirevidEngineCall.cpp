// The border between the state and the Virevid engine object during a run of
// a note: the engine call, the live segments coming back, the final text's
// clean-up and the main-thread watchdog's resumption. The state is touched
// on the GUI thread only; the engine works on its own executor and the text
// clean-up on the thread pool.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/VirevidRunText.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/TextUtils.h"
#include "text/TranscriptCleanup.h"
#include "text/TranscriptTextRules.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<VirevidLanguageRoute> EngineRunsState::runVirevidEngine(std::optional<NormalizedAudioSourceReceipt> normalized,
                                                                 std::shared_ptr<VirevidContext> engine,
                                                                 std::vector<float> samples, QString prompt,
                                                                 bool useVAD, std::optional<QString> vadModelPath,
                                                                 bool streaming) {
    const QString language = virevidEngineLanguageCode(m_state.languages().selectedLanguage());
    const QString mode = transcriptionModeRawText(m_state.transcriptionMode());
    const std::optional<quint64> operation = virevidCancelOperation;
    // A long recording's copy is mapped, never read into memory; a copy that
    // no longer has the size its receipt names fails here, before the engine.
    VirevidAudioSamples input = normalized
                                    ? VirevidAudioSamples::loadMapped(normalized->url.toLocalFile(),
                                                                      normalized->sampleCount)
                                    : VirevidAudioSamples(std::move(samples));
    QCoro::Task<VirevidLanguageRoute> run =
        engine->fullTranscribe(std::move(input), language, prompt, mode, useVAD, vadModelPath, streaming, operation);
    co_return co_await std::move(run);
}

std::function<void(int index, int total, const QString& text, std::pair<qint64, qint64> times)>
EngineRunsState::virevidSegmentHandler() {
    // The engine delivers on the GUI thread as a task of its own and does not
    // wait for it; a state that went away meanwhile drops the segment.
    QPointer<VirevidState> self(&m_state);
    return [self](int index, int, const QString& text, std::pair<qint64, qint64> times) {
        if (self)
            self->engineRuns().handleVirevidStreamingSegment(index, text, times.first, times.second);
    };
}

void EngineRunsState::resumeMainThreadWatchdog() {
    m_services.virevidRuns.resumeMainThreadWatchdog();
}

QCoro::Task<EngineRunsState::VirevidFinalText> EngineRunsState::finalVirevidText(std::shared_ptr<VirevidContext> engine,
                                                                          TranscriptionLanguage language,
                                                                          bool systemIsTraditionalChinese,
                                                                          bool quickDictation) {
    const QString plain = engine->transcriptionText();
    const QString timed = engine->timestampedTranscriptionText();
    const TranscriptTextRules& rules = m_services.transcriptTextRules;
    auto job = [&rules, plain, timed, language, systemIsTraditionalChinese, quickDictation] {
        // Only the plain text loses the made-up credits; the timed lines keep
        // what the engine heard at each time.
        const QString withoutCredits = removeVirevidHallucinationsLongestFirst(plain);
        const TranscriptTextRules::ScriptConversion converted =
            rules.convertChineseScript(withoutCredits, timed, language, systemIsTraditionalChinese);
        QString text = rules.formatTranscriptParagraphs(converted.text.trimmed(), converted.timestampedText);
        text = TextUtils::stripLeadingDotsAndSpaces(text.trimmed());
        QString timestamped = converted.timestampedText;
        if (quickDictation) {
            const QString cleaned = cleanTranscriptionText(text);
            timestamped = cleanTranscriptionText(timestamped);
            if (cleaned != text)
                logLine(u"Removed Virevid no-audio hallucination from Fn dictation result"_s);
            text = cleaned;
        }
        return VirevidFinalText{text, timestamped};
    };
    co_return co_await runOnThreadPool(std::move(job));
}
