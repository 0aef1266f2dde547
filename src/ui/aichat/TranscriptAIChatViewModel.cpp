/*
 * Runs a chat with the language model about one note. A question from the draft or a quick action
 * goes through trySend, which stores it and starts streamReply; the growing answer comes back
 * through showReplyText and ends in finishReply. The panel's m_turns and the turns model change
 * together, while the note's own history is appended to separately. The reply task holds the panel
 * only through a QPointer, so an answer is still stored after the panel has gone. Changes to the
 * draft, the model or the turns end in notifyDerived, which signals what follows from them.
 */
#include "ui/aichat/TranscriptAIChatViewModel.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "library/record/Message.h"
#include "llm/LLMChatStream.h"
#include "llm/LLMServiceError.h"
#include "llm/models/LLMModelManager.h"
#include "platform/accessibility/Announcer.h"
#include "platform/clipboard/Pasteboard.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "ui/aichat/AIChatHistory.h"
#include "ui/aichat/AIChatTexts.h"
#include "ui/aichat/AIChatTurnsModel.h"
#include "ui/aichat/SimpleMarkdownText.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/design/VoiceOverAnnouncements.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAIChatTag = u"AIChat"_s;

// The prompt's key doubles as the action's identifier: quickActions hands it out and
// runQuickAction looks it up again. The members are references, so the texts must outlive the
// table.
struct QuickAction {
    const LocalizedText& title;
    const char* symbol;
    const LocalizedText& prompt;
};

const QuickAction kQuickActions[] = {
    {AIChatTexts::kQuickSummarize, "text.alignleft", AIChatTexts::kPromptSummarize},
    {AIChatTexts::kQuickActionItems, "checklist", AIChatTexts::kPromptActionItems},
    {AIChatTexts::kQuickTranslate, "character.book.closed", AIChatTexts::kPromptTranslate},
};

// The reply as it reads: the characters the Markdown renderer shows.
QString replyPlainText(const QString& markdown) { return SimpleMarkdownText::plainText(markdown); }

// Each turn gets a fresh random id, by which the hover and copied marks later find a reply.
AIMessage newTurn(AIMessage::Role role, const QString& content, const Clock& clock) {
    return AIMessage{QUuid::createUuid(), role, content, clock.nowSeconds()};
}

// Appends to the history the note holds now, whoever else wrote to it since
// the panel read it.
void appendToNote(Message& note, const AIMessage& turn) {
    QList<AIMessage> history = note.aiChatHistory().value_or(QList<AIMessage>());
    history.append(turn);
    note.setAiChatHistory(history);
}

// Malformed text and the null UUID both come back as nothing, so callers have a single case to
// check.
std::optional<QUuid> uuidFromText(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional(id);
}

QString uuidText(const std::optional<QUuid>& id) { return id ? id->toString(QUuid::WithoutBraces) : QString(); }

} // namespace

// What a reply's task needs; none of it is the panel.
struct TranscriptAIChatViewModel::ReplyRequest {
    // Shared ownership keeps the note alive until the reply has ended, even when the panel has let
    // go of it.
    std::shared_ptr<Message> note;
    // Watched rather than owned: once the state is destroyed, noteIsLive is false and the task
    // stores nothing more.
    QPointer<VirevidState> state;
    // The service, the announcer and the clock are plain pointers, so they have to stay valid for
    // as long as the task runs.
    LLMService* service = nullptr;
    Announcer* announcer = nullptr;
    const Clock* clock = nullptr;
    QString systemPrompt;
    QList<LLMService::ChatTurn> history;
    QString question;

    bool noteIsLive() const { return state && state->hasActiveMessage(note->id()); }
};

// The note must not be null, as its history is read at once. The model flag is set without a
// signal because nothing can be connected yet; later changes arrive through refreshModelSelection.
TranscriptAIChatViewModel::TranscriptAIChatViewModel(Services services, std::shared_ptr<Message> note,
                                                     QObject* parent)
    : QObject(parent), m_services(services), m_note(std::move(note)), m_turnsModel(new AIChatTurnsModel(this)) {
    m_turns = m_note->aiChatHistory().value_or(QList<AIMessage>());
    m_turnsModel->setTurns(m_turns);
    m_hasModel = m_services.models.selectedModelID().has_value();
    connect(&m_services.models, &LLMModelManager::selectedModelIDChanged, this,
            &TranscriptAIChatViewModel::refreshModelSelection);
}

TranscriptAIChatViewModel::~TranscriptAIChatViewModel() = default;

void TranscriptAIChatViewModel::setDraft(const QString& draft) {
    if (m_draft == draft)
        return;
    const bool couldSend = canSend();
    m_draft = draft;
    Q_EMIT draftChanged();
    // The empty state is passed as it is now, so it is compared with itself and only canSend can
    // be signalled.
    notifyDerived(couldSend, showsEmptyState());
}

// A draft of only whitespace does not count. A running reply does not lower the value; sendDraft
// and trySend check for that themselves.
bool TranscriptAIChatViewModel::canSend() const { return m_hasModel && !m_draft.trimmed().isEmpty(); }

QString TranscriptAIChatViewModel::hoveredAssistantIDText() const { return uuidText(m_hoveredAssistantID); }

QString TranscriptAIChatViewModel::copiedAssistantIDText() const { return uuidText(m_copiedAssistantID); }

QVariantList TranscriptAIChatViewModel::quickActions() {
    QVariantList actions;
    for (const QuickAction& action : kQuickActions) {
        actions.append(QVariantMap{{u"title"_s, action.title.text()},
                                   {u"symbol"_s, QString::fromLatin1(action.symbol)},
                                   {u"promptKey"_s, QString::fromLatin1(action.prompt.key)}});
    }
    return actions;
}

// The labels are looked up through text() at each call; no copy of them is held here.
QString TranscriptAIChatViewModel::title() { return AIChatTexts::kTitle.text(); }
QString TranscriptAIChatViewModel::closeLabel() { return AIChatTexts::kClose.text(); }
QString TranscriptAIChatViewModel::quickActionsCaption() { return AIChatTexts::kQuickActions.text(); }
QString TranscriptAIChatViewModel::emptyText() { return AIChatTexts::kEmpty.text(); }
QString TranscriptAIChatViewModel::assistantLabel() { return AIChatTexts::kAssistant.text(); }
QString TranscriptAIChatViewModel::generatingText() { return AIChatTexts::kGenerating.text(); }
QString TranscriptAIChatViewModel::copyTextLabel() { return AIChatTexts::kCopyText.text(); }
QString TranscriptAIChatViewModel::copyMarkdownLabel() { return AIChatTexts::kCopyMarkdown.text(); }
QString TranscriptAIChatViewModel::copyMessageLabel() { return AIChatTexts::kCopyMessage.text(); }
QString TranscriptAIChatViewModel::inputPlaceholder() { return AIChatTexts::kInputPlaceholder.text(); }
QString TranscriptAIChatViewModel::sendLabel() { return AIChatTexts::kSend.text(); }
QString TranscriptAIChatViewModel::stopLabel() { return AIChatTexts::kStop.text(); }
QString TranscriptAIChatViewModel::needsModelText() { return AIChatTexts::kNeedsModel.text(); }
QString TranscriptAIChatViewModel::needsModelButton() { return AIChatTexts::kNeedsModelButton.text(); }

bool TranscriptAIChatViewModel::noteIsLive() const { return m_services.state.hasActiveMessage(m_note->id()); }

void TranscriptAIChatViewModel::send(const QString& question) { trySend(question); }

// Returns false before anything has changed when there is no model, a reply is running or the note
// is no longer active. sendDraft relies on this to keep the draft.
bool TranscriptAIChatViewModel::trySend(const QString& question) {
    if (!m_hasModel || m_isStreaming || !noteIsLive())
        return false;
    // Both values have to be taken before the turns change, since notifyDerived compares them with
    // the state afterwards.
    const bool couldSend = canSend();
    const bool showedEmpty = showsEmptyState();
    // Built before the question joins m_turns. The question is passed to the service on its own,
    // so the other order would offer it a second time as part of the history.
    QList<LLMService::ChatTurn> history = historyToSend(question);
    const AIMessage asked = newTurn(AIMessage::Role::user, question, m_services.clock);
    m_turns.append(asked);
    m_turnsModel->appendTurn(asked);
    appendToNote(*m_note, asked);
    if (noteIsLive())
        m_services.state.library().scheduleCoalescedSave(kSaveDelaySeconds);

    ReplyRequest request{m_note,
                         QPointer<VirevidState>(&m_services.state),
                         &m_services.service,
                         &m_services.announcer,
                         &m_services.clock,
                         AIChatHistory::systemPrompt(m_note->text()),
                         std::move(history),
                         question};
    // The panel is fully in its streaming state before the task starts, because the coroutine runs
    // at once up to its first suspension, and showReplyText and finishReply ignore calls while
    // m_isStreaming is false.
    m_streamingText.clear();
    m_streamingScrollStep = 0;
    m_turnsModel->beginReply();
    setStreaming(true);
    notifyDerived(couldSend, showedEmpty);
    Q_EMIT scrollToBottomRequested();

    // Nobody awaits the task. Dropping the task object does not cancel the coroutine, which goes
    // on by itself and takes its request and panel pointer by value for that reason.
    QCoro::Task<> replying = streamReply(std::move(request), QPointer<TranscriptAIChatViewModel>(this));
    Q_UNUSED(replying);
    return true;
}

// compress is given the system prompt and the question along with the turns and the budget, and
// only the turns it returns are sent. The panel's own list stays whole.
QList<LLMService::ChatTurn> TranscriptAIChatViewModel::historyToSend(const QString& question) const {
    const QList<AIMessage> kept = AIChatHistory::compress(m_turns, AIChatHistory::systemPrompt(m_note->text()),
                                                          question, AIChatHistory::kHistoryBudget);
    QList<LLMService::ChatTurn> turns;
    turns.reserve(kept.size());
    for (const AIMessage& turn : kept) {
        turns.append({turn.role == AIMessage::Role::user ? LLMService::ChatTurn::Role::user
                                                          : LLMService::ChatTurn::Role::assistant,
                      turn.content});
    }
    return turns;
}

void TranscriptAIChatViewModel::sendDraft() {
    const QString question = m_draft.trimmed();
    if (question.isEmpty() || !m_hasModel || m_isStreaming)
        return;
    // The draft goes only once the question is taken: a refused send keeps
    // what the user typed.
    if (trySend(question))
        setDraft(QString());
}

// Stopping only asks the service to cancel. The panel stays in its streaming state until the task
// sees the stream end and calls finishReply.
void TranscriptAIChatViewModel::sendOrStop() {
    if (m_isStreaming) {
        m_services.service.cancelGeneration();
        return;
    }
    sendDraft();
}

// Sends the prompt in the wording text() gives now and leaves the draft alone. An unknown key does
// nothing.
void TranscriptAIChatViewModel::runQuickAction(const QString& promptKey) {
    if (!m_hasModel || m_isStreaming)
        return;
    for (const QuickAction& action : kQuickActions) {
        if (promptKey == QLatin1String(action.prompt.key)) {
            send(action.prompt.text());
            return;
        }
    }
}

void TranscriptAIChatViewModel::copyToPasteboard(const QString& text) {
    m_services.pasteboard.clearContents();
    m_services.pasteboard.setString(text);
}

// The reply is rendered before it is trimmed, so Markdown marks are gone and whitespace at the
// ends does not reach the clipboard.
void TranscriptAIChatViewModel::copyAsPlainText(const QString& markdown) {
    copyToPasteboard(replyPlainText(markdown).trimmed());
}

void TranscriptAIChatViewModel::copyReply(const QString& content, const QString& id) {
    copyAsPlainText(content);
    const std::optional<QUuid> copied = uuidFromText(id);
    // The text is already copied at this point; without a readable id there is merely no row to
    // mark.
    if (!copied)
        return;
    setCopiedAssistantID(copied);
    // Each click keeps its own wait: the mark goes 1.2 s after the click
    // that set it unless another reply took it meanwhile.
    m_copiedMarkResets.start(m_services.timers, kCopiedMarkDuration, this, [this, id = *copied] {
        if (m_copiedAssistantID == id)
            setCopiedAssistantID(std::nullopt);
    });
}

// Leaving a row clears the mark only if that row still holds it. When the pointer moves from A to
// B and the enter event of B comes first, the late leave event of A does not wipe out B.
void TranscriptAIChatViewModel::handleRowHover(bool hovering, bool canCopy, const QString& id) {
    const std::optional<QUuid> row = uuidFromText(id);
    if (!canCopy || !row)
        return;
    if (hovering)
        setHoveredAssistantID(row);
    else if (m_hoveredAssistantID == row)
        setHoveredAssistantID(std::nullopt);
}

// Collects the reply piece by piece, stores it in the note and reports to the panel if there still
// is one. The panel can vanish during any wait, so the pointer is tested anew before each use.
QCoro::Task<> TranscriptAIChatViewModel::streamReply(ReplyRequest request, QPointer<TranscriptAIChatViewModel> panel) {
    try {
        // Derived from the note's id alone, so each question about the same note passes the same
        // session text.
        const QString session = request.note->id().toString(QUuid::WithoutBraces).toUpper();
        std::unique_ptr<LLMChatStream> stream =
            request.service->streamChat(request.systemPrompt, request.history, request.question,
                                        AIChatHistory::kMaximumReplyTokens, session);
        QString reply;
        std::optional<QString> failure;
        try {
            while (true) {
                std::optional<QString> piece = co_await stream->next();
                if (!piece)
                    break;
                // The note may have been removed during the wait, so this is asked again for each
                // piece before it is used.
                if (!request.noteIsLive()) {
                    // The ended stream stops the generation; nothing is kept.
                    stream->stopListening();
                    if (panel)
                        panel->dropReply();
                    co_return;
                }
                // The panel is given the whole text so far, not the piece, so a call simply
                // replaces what it showed.
                reply += *piece;
                if (panel)
                    panel->showReplyText(reply);
            }
        } catch (const LLMServiceError& error) {
            // A failure does not leave the method: its text becomes part of the reply below and is
            // stored like an answer.
            failure = error.userText();
        } catch (const std::exception& error) {
            logLine(kAIChatTag, u"event=reply-failed detail=%1"_s.arg(QString::fromUtf8(error.what())));
            failure = AIChatTexts::kErrorGeneric.text();
        }
        // What arrived before the failure is kept: "Hello" is followed by an empty line and the
        // error text. With nothing received, the error text is the whole reply.
        if (failure)
            reply = reply.isEmpty() ? *failure : reply + u"\n\n"_s + *failure;

        // A stream that ended without text or failure leaves no turn, and neither does a note that
        // went away after the last piece.
        if (reply.isEmpty() || !request.noteIsLive()) {
            if (panel)
                panel->finishReply(std::nullopt);
            co_return;
        }
        const AIMessage answer = newTurn(AIMessage::Role::assistant, reply, *request.clock);
        appendToNote(*request.note, answer);
        if (request.noteIsLive())
            request.state->library().scheduleCoalescedSave(kSaveDelaySeconds);
        // Checked first, so the Markdown is rendered for speech only when someone will hear it.
        // The spoken text is the shown characters, cut to a maximum length.
        if (request.announcer->isScreenReaderRunning()) {
            const QString spoken = truncatedPreviewText(replyPlainText(reply).trimmed(), kAnnouncementMaximumCharacters);
            announceForVoiceOver(*request.announcer, spoken, AnnouncementPriority::medium);
        }
        if (panel)
            panel->finishReply(answer);
    } catch (...) {
        logLine(kAIChatTag, u"event=reply-task-error"_s);
        if (panel)
            panel->finishReply(std::nullopt);
    }
}

// Text that comes when no reply is running is ignored, as is text equal to what is already shown.
void TranscriptAIChatViewModel::showReplyText(const QString& text) {
    if (!m_isStreaming || m_streamingText == text)
        return;
    m_streamingText = text;
    m_turnsModel->setStreamingText(text);
    Q_EMIT streamingTextChanged();
    // Whole-number division makes the step change only when the text passes a multiple of
    // kScrollStepCharacters, so the view is asked to scroll now and then rather than for each
    // piece.
    const qsizetype step = userPerceivedCharacterCount(text) / kScrollStepCharacters;
    if (step != m_streamingScrollStep) {
        m_streamingScrollStep = step;
        Q_EMIT scrollToBottomRequested();
    }
}

void TranscriptAIChatViewModel::dropReply() { finishReply(std::nullopt); }

// The single way out of the streaming state, with the stored turn or with nothing. The check at
// the top makes a second call for the same reply harmless.
void TranscriptAIChatViewModel::finishReply(const std::optional<AIMessage>& stored) {
    if (!m_isStreaming)
        return;
    const bool couldSend = canSend();
    const bool showedEmpty = showsEmptyState();
    // Remembered before the text is cleared, so streamingTextChanged is sent only if there was
    // text to lose.
    const bool hadText = !m_streamingText.isEmpty();
    m_streamingText.clear();
    m_streamingScrollStep = 0;
    if (stored)
        m_turns.append(*stored);
    // The turns model closes the reply before any signal goes out, so whoever reacts to one finds
    // the finished turn in place.
    m_turnsModel->endReply(stored);
    if (hadText)
        Q_EMIT streamingTextChanged();
    setStreaming(false);
    notifyDerived(couldSend, showedEmpty);
    Q_EMIT scrollToBottomRequested();
}

void TranscriptAIChatViewModel::setStreaming(bool streaming) {
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    Q_EMIT isStreamingChanged();
}

// The turns model is updated before the signal, so a handler that reads the row sees the new mark.
void TranscriptAIChatViewModel::setHoveredAssistantID(const std::optional<QUuid>& id) {
    if (m_hoveredAssistantID == id)
        return;
    m_hoveredAssistantID = id;
    m_turnsModel->setHovered(id);
    Q_EMIT hoveredAssistantIDChanged();
}

void TranscriptAIChatViewModel::setCopiedAssistantID(const std::optional<QUuid>& id) {
    if (m_copiedAssistantID == id)
        return;
    m_copiedAssistantID = id;
    m_turnsModel->setCopied(id);
    Q_EMIT copiedAssistantIDChanged();
}

// The signal also comes when one model replaces another. Only having a model or not matters here,
// so such a switch changes nothing.
void TranscriptAIChatViewModel::refreshModelSelection() {
    const bool hasModel = m_services.models.selectedModelID().has_value();
    if (m_hasModel == hasModel)
        return;
    const bool couldSend = canSend();
    m_hasModel = hasModel;
    Q_EMIT hasModelChanged();
    notifyDerived(couldSend, showsEmptyState());
}

// The arguments are the values from before the change. With a model selected, a draft going from
// empty to "Hi" turns canSend from false to true and is signalled; going on to "Hi there" is not.
void TranscriptAIChatViewModel::notifyDerived(bool couldSend, bool showedEmpty) {
    if (couldSend != canSend())
        Q_EMIT canSendChanged();
    if (showedEmpty != showsEmptyState())
        Q_EMIT showsEmptyStateChanged();
}
