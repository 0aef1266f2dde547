/*
 * Rewrites a note's transcript with the language model in the background. polishTranscript checks
 * the note, marks it as being polished and starts runPolishTask, which awaits polishText, stores a
 * changed result and clears the mark. polishText answers a refusal or a model failure with its
 * unchanged input, so the task recognises "nothing to do" by comparing the two strings.
 */
#include "state/textservices/TextServicesState.h"

#include "core/Error.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/derived/AnswerText.h"
#include "state/derived/DerivedWorkGate.h"
#include "state/derived/TranscriptPolish.h"
#include "state/library/LibraryState.h"
#include "state/textservices/LanguageModelCompletion.h"

#include <QPointer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<Message> firstPolishNote(const VirevidState& state, const QUuid& id) {
    for (const std::shared_ptr<Message>& note : state.messages()) {
        if (note->id() == id && !note->isDeleted())
            return note;
    }
    return nullptr;
}

QString polishFailureDescription(const std::exception& error) {
    if (const auto* described = dynamic_cast<const Error*>(&error))
        return described->userText();
    return QString::fromUtf8(error.what());
}

// Nobody awaits this task, so nothing may escape it; polishText never fails.
QCoro::Task<> runPolishTask(QPointer<VirevidState> self, QUuid id, QString input, QString textAtStart) {
    if (!self)
        co_return;
    const QString result = co_await self->textServices().polishText(input);
    if (!self)
        co_return;
    // The comparison is with the input, not with the note's text, because the two can differ. With
    // raw text "A" and a note edited to "B", a failed model returns "A" and the note keeps "B".
    if (result != input) {
        // An edit or a re-transcription while the model worked is newer than
        // the polished text: it is kept.
        if (const std::shared_ptr<Message> note = firstPolishNote(*self, id)) {
            if (note->text() == textAtStart) {
                note->setText(result);
                // The note is marked as being polished until the index holds the text.
                QCoro::Task<bool> saving = self->library().saveMessagesInBackground();
                co_await std::move(saving);
                if (!self)
                    co_return;
            } else {
                logLine(u"[TranscriptPolish] skipped: the text changed while polishing"_s);
            }
        }
    }
    // Also reached when the note was deleted meanwhile; the flag is cleared in the Recycle Bin
    // too, so a restored note is not stuck as being polished.
    self->textServices().clearMessageFlag(id, TextServicesState::MessageFlag::isPolishing);
}

} // namespace

void TextServicesState::polishTranscript(const QUuid& messageID) {
    if (!languageModel || !languageModel->hasSelection())
        return;
    const std::shared_ptr<Message> note = firstPolishNote(m_state, messageID);
    if (!note || note->isPolishing() || !hasCommittedTranscript(*note, kDerivedWorkPolish))
        return;
    // Keeps the words from before the first polish. A later polish finds them here and starts from
    // them again, not from an already polished text.
    if (note->rawText().isEmpty())
        note->setRawText(note->text());
    // Must be set before the task starts: the task runs at once and can finish inside the call,
    // and its clearing of the flag would then come too early.
    note->setIsPolishing(true);
    QString input = note->rawText().isEmpty() ? note->text() : note->rawText();
    runPolishTask(QPointer<VirevidState>(&m_state), messageID, std::move(input), note->text());
}

QCoro::Task<QString> TextServicesState::polishText(QString input) {
    LanguageModelCompletion* model = languageModel;
    if (!model || !model->hasSelection())
        co_return input;
    // Only the prompt, the limit and the judgement use the trimmed text. Refusals return the
    // untrimmed input, which the caller's comparison relies on.
    const QString trimmed = trimmedAnswer(input);
    if (trimmed.isEmpty())
        co_return input;
    const int limit = polishTokenLimit(trimmed);
    const double timeoutSeconds = std::chrono::duration<double>(polishTimeout(limit)).count();
    LanguageModelCompletion::Answer answer;
    try {
        answer = co_await model->complete(polishPrompt(trimmed), limit, timeoutSeconds);
    } catch (const std::exception& error) {
        logLine(polishCompletionFailedLine(polishFailureDescription(error)));
        co_return input;
    } catch (...) {
        logLine(polishCompletionFailedLine(QString()));
        co_return input;
    }
    const PolishVerdict verdict = judgePolishedAnswer(trimmed, answer.text, answer.hitTokenLimit);
    for (const QString& line : verdict.logLines)
        logLine(line);
    if (verdict.polished)
        co_return *verdict.polished;
    co_return input;
}
