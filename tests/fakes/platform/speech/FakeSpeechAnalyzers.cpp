/*
 * Plays the script of one run through three coroutines: preparing, reading results one at a time
 * and finishing the input. They work on a state shared with the test, which can hold the first two
 * on a gate until it opens it or the run is cancelled.
 */
#include "fakes/platform/speech/FakeSpeechAnalyzers.h"

QCoro::Task<> FakeSpeechAnalyzers::Run::prepareToAnalyze(std::optional<SpeechAudioFormat> format) {
    // The coroutine holds its own shared pointer, so the state stays alive even if the run is
    // destroyed during the wait.
    auto state = m_state;
    state->preparedFormat = format;
    if (state->script.holdPrepare) {
        QObject anchor;
        co_await state->prepareGate->wait(anchor);
    }
    if (state->script.prepareError)
        throw *state->script.prepareError;
    state->prepared = true;
}

QCoro::Task<std::optional<SpeechTranscriberResult>> FakeSpeechAnalyzers::Run::nextResult() {
    auto state = m_state;
    if (state->script.holdResults) {
        QObject anchor;
        co_await state->resultGate->wait(anchor);
    }
    state->drainInput();
    // Checked after the gate, because a cancel opens it too and the resumed read must then end
    // without a result.
    if (state->cancelCount > 0)
        co_return std::nullopt;
    // Partial results come only from a transcriber that asked for them.
    while (state->delivered < state->script.results.size()) {
        // With a partial and then a final result scripted and volatileResults off, the first read
        // skips the partial and returns the final; the second finds nothing left.
        const SpeechTranscriberResult& result = state->script.results[state->delivered++];
        if (result.isFinal || state->transcriber.volatileResults)
            co_return result;
    }
    if (state->script.resultError)
        throw *state->script.resultError;
    co_return std::nullopt;
}

QCoro::Task<> FakeSpeechAnalyzers::Run::finalizeAndFinishThroughEndOfInput() {
    auto state = m_state;
    state->finalized = true;
    if (state->input)
        state->input->finish();
    state->drainInput();
    co_return;
}
