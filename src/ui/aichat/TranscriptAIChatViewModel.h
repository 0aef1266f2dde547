#pragma once

#include "library/record/AIMessage.h"
#include "core/Clock.h"
#include "core/OneShotTimers.h"
#include "llm/LLMService.h"
#include "ui/aichat/MarkdownLinkOpener.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class AIChatTurnsModel;
class Announcer;
class Clock;
class LLMModelManager;
class Message;
class Pasteboard;
class TimerSource;
class VirevidState;

// The chat beside one note's transcript: the turns on screen (read from the
// note once, when the panel opens), the draft, the reply as it streams in,
// the quick actions, copies, and which reply the pointer is over. A question
// and its reply are each appended to the note's stored history as it stands
// when they are written, and saved; the reply's task holds the note and the
// services, not the panel, so it ends and stores its reply also when the
// panel has gone. GUI thread.
class TranscriptAIChatViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat factory for a note's page")
    Q_PROPERTY(AIChatTurnsModel* turns READ turns CONSTANT)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool hasModel READ hasModel NOTIFY hasModelChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(QString streamingText READ streamingText NOTIFY streamingTextChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY showsEmptyStateChanged)
    Q_PROPERTY(QString hoveredAssistantID READ hoveredAssistantIDText NOTIFY hoveredAssistantIDChanged)
    Q_PROPERTY(QString copiedAssistantID READ copiedAssistantIDText NOTIFY copiedAssistantIDChanged)
    // Each: {title, symbol, promptKey}.
    Q_PROPERTY(QVariantList quickActions READ quickActions CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    Q_PROPERTY(QString quickActionsCaption READ quickActionsCaption CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString assistantLabel READ assistantLabel CONSTANT)
    Q_PROPERTY(QString generatingText READ generatingText CONSTANT)
    Q_PROPERTY(QString copyTextLabel READ copyTextLabel CONSTANT)
    Q_PROPERTY(QString copyMarkdownLabel READ copyMarkdownLabel CONSTANT)
    Q_PROPERTY(QString copyMessageLabel READ copyMessageLabel CONSTANT)
    Q_PROPERTY(QString inputPlaceholder READ inputPlaceholder CONSTANT)
    Q_PROPERTY(QString sendLabel READ sendLabel CONSTANT)
    Q_PROPERTY(QString stopLabel READ stopLabel CONSTANT)
    Q_PROPERTY(QString needsModelText READ needsModelText CONSTANT)
    Q_PROPERTY(QString needsModelButton READ needsModelButton CONSTANT)
    // Opens a reply's links on a click; null where nothing may be opened.
    Q_PROPERTY(MarkdownLinkOpener* linkOpener READ linkOpener CONSTANT)

public:
    struct Services {
        // The note's liveness and the library save.
        VirevidState& state;
        // The selection.
        LLMModelManager& models;
        // Outlives every reply it was asked for.
        LLMService& service;
        Pasteboard& pasteboard;
        Announcer& announcer;
        // The turns' times.
        const Clock& clock;
        // The copied mark's reset.
        TimerSource& timers;
        // The links of replies; none opens without it.
        MarkdownLinkOpener* linkOpener = nullptr;
    };

    static constexpr double kSaveDelaySeconds = 0.3;
    static constexpr int kAnnouncementMaximumCharacters = 1'000;
    static constexpr std::chrono::milliseconds kCopiedMarkDuration{1'200};
    // The list follows a streaming reply once per this many characters.
    static constexpr int kScrollStepCharacters = 40;

    TranscriptAIChatViewModel(Services services, std::shared_ptr<Message> note, QObject* parent = nullptr);
    ~TranscriptAIChatViewModel() override;

    AIChatTurnsModel* turns() const { return m_turnsModel; }
    const QList<AIMessage>& turnList() const { return m_turns; }
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    bool hasModel() const { return m_hasModel; }
    bool isStreaming() const { return m_isStreaming; }
    const QString& streamingText() const { return m_streamingText; }
    bool canSend() const;
    bool showsEmptyState() const { return m_turns.isEmpty() && !m_isStreaming; }
    const std::optional<QUuid>& hoveredAssistantID() const { return m_hoveredAssistantID; }
    const std::optional<QUuid>& copiedAssistantID() const { return m_copiedAssistantID; }
    QString hoveredAssistantIDText() const;
    QString copiedAssistantIDText() const;
    const std::shared_ptr<Message>& note() const { return m_note; }
    MarkdownLinkOpener* linkOpener() const { return m_services.linkOpener; }

    static QVariantList quickActions();
    static QString title();
    static QString closeLabel();
    static QString quickActionsCaption();
    static QString emptyText();
    static QString assistantLabel();
    static QString generatingText();
    static QString copyTextLabel();
    static QString copyMarkdownLabel();
    static QString copyMessageLabel();
    static QString inputPlaceholder();
    static QString sendLabel();
    static QString stopLabel();
    static QString needsModelText();
    static QString needsModelButton();

    // The one entry of every question; refused silently without a model,
    // while a reply streams and for a note that is gone or recycled.
    Q_INVOKABLE void send(const QString& question);
    Q_INVOKABLE void sendDraft();
    Q_INVOKABLE void sendOrStop();
    // A chip: the prompt key's text in the language of the interface.
    Q_INVOKABLE void runQuickAction(const QString& promptKey);
    // Unchanged, as plain text.
    Q_INVOKABLE void copyToPasteboard(const QString& text);
    // The reply as it reads, without its Markdown marks, trimmed.
    Q_INVOKABLE void copyAsPlainText(const QString& markdown);
    // A stored reply's copy button: the plain text, then the copied mark
    // for 1.2 s (a later click of another reply takes the mark at once).
    Q_INVOKABLE void copyReply(const QString& content, const QString& id);
    // Pointer over the row of a reply; a leave of one reply after the enter
    // of the next leaves the next one's mark.
    Q_INVOKABLE void handleRowHover(bool hovering, bool canCopy, const QString& id);

    // The turns on screen as the next question would carry them, cut to the
    // budget; logs the cut.
    QList<LLMService::ChatTurn> historyToSend(const QString& question) const;

Q_SIGNALS:
    void draftChanged();
    void hasModelChanged();
    void isStreamingChanged();
    void streamingTextChanged();
    void canSendChanged();
    void showsEmptyStateChanged();
    void hoveredAssistantIDChanged();
    void copiedAssistantIDChanged();
    // The list should bring its end into view once it has laid out: a turn
    // came or went, a reply started or ended, or the streaming reply passed
    // another 40 characters.
    void scrollToBottomRequested();

private:
    struct ReplyRequest;

    bool trySend(const QString& question);
    bool noteIsLive() const;
    static QCoro::Task<> streamReply(ReplyRequest request, QPointer<TranscriptAIChatViewModel> panel);
    void showReplyText(const QString& text);
    void dropReply();
    void finishReply(const std::optional<AIMessage>& stored);
    void setStreaming(bool streaming);
    void setHoveredAssistantID(const std::optional<QUuid>& id);
    void setCopiedAssistantID(const std::optional<QUuid>& id);
    void refreshModelSelection();
    void notifyDerived(bool couldSend, bool showedEmpty);

    Services m_services;
    std::shared_ptr<Message> m_note;
    AIChatTurnsModel* m_turnsModel;
    QList<AIMessage> m_turns;
    QString m_draft;
    bool m_hasModel = false;
    bool m_isStreaming = false;
    QString m_streamingText;
    qsizetype m_streamingScrollStep = 0;
    std::optional<QUuid> m_hoveredAssistantID;
    std::optional<QUuid> m_copiedAssistantID;
    OneShotTimers m_copiedMarkResets;
};
