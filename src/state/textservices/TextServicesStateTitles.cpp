/*
 * Gives a note a title made by the language model from an excerpt of its text.
 * generateAutoTitleIfEnabled makes the checks, marks the note as generating and starts
 * runTitleTask, which asks the model, judges the answer, applies the title and saves the notes.
 * Only the note's id crosses the wait for the model, so the note is looked up and checked again
 * afterwards. The task ends by taking the mark off through clearMessageFlag, unless the state
 * itself has gone by then.
 */
#include "state/textservices/TextServicesState.h"

#include "core/Error.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageTitles.h"
#include "state/VirevidState.h"
#include "state/derived/DerivedWorkGate.h"
#include "state/derived/GeneratedTitle.h"
#include "state/dispatch/DispatchState.h"
#include "state/library/LibraryState.h"
#include "state/textservices/LanguageModelCompletion.h"

#include <QPointer>

#include <chrono>

namespace {

// Deleted notes are found only on request: a title is never given to one, but its flag must still
// be cleared.
std::shared_ptr<Message> firstTitleNote(const VirevidState& state, const QUuid& id, bool includeDeleted) {
    for (const std::shared_ptr<Message>& note : state.messages()) {
        if (note->id() == id && (includeDeleted || !note->isDeleted()))
            return note;
    }
    return nullptr;
}

// An imported file named after its file keeps that name when the user asked for it.
bool keepsSourceFilenameTitle(const VirevidState& state, const Message& note) {
    // All three must hold; an imported note whose title cannot be derived from its filename is
    // open to a generated one.
    return note.sourceType() == MessageSourceType::imported && titleFromImportedFilename(note).has_value() &&
           state.useSourceFilenameForImportedFiles();
}

QString completionFailureDescription(const std::exception& error) {
    if (const auto* described = dynamic_cast<const Error*>(&error))
        return described->userText();
    return QString::fromUtf8(error.what());
}

// Nobody awaits this task, so nothing may escape it. The state lives as long
// as the process, but a test's state may go while the model still works.
QCoro::Task<> runTitleTask(QPointer<VirevidState> self, QUuid id, QString excerpt,
                           std::optional<QString> titleAtStart, bool manualAtStart) {
    if (!self)
        co_return;
    LanguageModelCompletion* model = self->textServices().languageModel;
    // The selection can be gone although the caller checked it, and the caller has already set the
    // flag, so it is cleared here too.
    if (!model || !model->hasSelection()) {
        self->textServices().clearMessageFlag(id, TextServicesState::MessageFlag::isGeneratingTitle);
        co_return;
    }
    std::optional<QString> answer;
    // A failure is logged and leaves the answer empty; control then falls through to the clearing
    // of the flag at the end.
    try {
        const double timeoutSeconds = std::chrono::duration<double>(kTitleTimeout).count();
        answer = (co_await model->complete(titlePrompt(excerpt), kTitleTokenLimit, timeoutSeconds)).text;
    } catch (const std::exception& error) {
        logLine(titleCompletionFailedLine(completionFailureDescription(error)));
    } catch (...) {
        logLine(titleCompletionFailedLine(QString()));
    }
    // The state may have been destroyed during the wait, which empties the pointer. This check
    // must come before any use of it.
    if (!self)
        co_return;
    if (answer) {
        const GeneratedTitleVerdict verdict = judgeGeneratedTitle(*answer);
        for (const QString& line : verdict.logLines)
            logLine(line);
        const std::shared_ptr<Message> note = verdict.title ? firstTitleNote(*self, id, false) : nullptr;
        // The same conditions held at the start, but the user may have edited the title or changed
        // the filename setting while the model worked.
        if (note && !note->titleWasManuallyEdited() && !keepsSourceFilenameTitle(*self, *note)) {
            if (applyGeneratedTitle(*note, *verdict.title, titleAtStart, manualAtStart)) {
                // The note is marked as getting its title until the index holds it.
                QCoro::Task<bool> saving = self->library().saveMessagesInBackground();
                co_await std::move(saving);
                if (!self)
                    co_return;
            } else {
                logLine(titleRenamedMeanwhileLine());
            }
        }
    }
    // Also reached when the completion failed, the answer gave no title or the note was renamed,
    // so none of these leaves the note marked as generating.
    self->textServices().clearMessageFlag(id, TextServicesState::MessageFlag::isGeneratingTitle);
}

} // namespace

void TextServicesState::generateAutoTitleIfEnabled(const QUuid& messageID) {
    if (!m_state.autoGenerateTitleEnabled() || !languageModel || !languageModel->hasSelection())
        return;
    const std::shared_ptr<Message> note = firstTitleNote(m_state, messageID, false);
    if (!note || !hasCommittedTranscript(*note, kDerivedWorkAutoTitle))
        return;
    if (!qualifiesForAutomaticTitle(*note) || note->titleWasManuallyEdited() ||
        keepsSourceFilenameTitle(m_state, *note))
        return;
    // The title as it stood before the wait lets applyGeneratedTitle tell whether it was changed
    // meanwhile.
    const std::optional<QString> titleAtStart = note->title();
    const bool manualAtStart = note->titleWasManuallyEdited();
    QString excerpt = titleExcerpt(note->text());
    // Set before the task starts, because the task runs at once up to its first suspension and may
    // already clear the flag there; setting it afterwards could leave it on for good.
    note->setIsGeneratingTitle(true);
    runTitleTask(QPointer<VirevidState>(&m_state), messageID, std::move(excerpt), titleAtStart, manualAtStart);
}

bool TextServicesState::hasCommittedTranscript(const Message& note, QStringView kind) const {
    // The leading :: picks the free function; without it the name would mean this member.
    const DerivedWorkGateDecision decision =
        ::hasCommittedTranscript(note, kind, m_state.dispatch().isReTranscriptionAbandoned(note.id()));
    if (decision.logLine)
        logLine(*decision.logLine);
    return decision.hasCommittedTranscript;
}

void TextServicesState::clearMessageFlag(const QUuid& messageID, MessageFlag flag) {
    const std::shared_ptr<Message> note = firstTitleNote(m_state, messageID, true);
    if (!note)
        return;
    switch (flag) {
    case MessageFlag::isGeneratingTitle:
        note->setIsGeneratingTitle(false);
        break;
    case MessageFlag::isPolishing:
        note->setIsPolishing(false);
        break;
    }
}
