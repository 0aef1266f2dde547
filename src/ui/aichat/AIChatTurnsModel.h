#pragma once

#include "library/record/AIMessage.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The rows of the chat panel's conversation: one per turn on screen, oldest
// first, then, while a reply streams, the reply row (the "Generating..."
// placeholder until text arrives, then the partial answer). The finished
// reply takes the reply row's place as a stored turn in one step. GUI thread.
class AIChatTurnsModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat panel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TurnIdRole = Qt::UserRole + 1,
        IsAssistantRole,
        ContentRole,
        // A stored reply: it has a copy button and follows the pointer.
        IsStoredReplyRole,
        // The reply row before any text came.
        IsPlaceholderRole,
        IsStreamingRowRole,
        IsHoveredRole,
        IsCopiedRole,
    };

    explicit AIChatTurnsModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    void setTurns(const QList<AIMessage>& turns);
    void appendTurn(const AIMessage& turn);
    // The reply row; its text grows with setStreamingText.
    void beginReply();
    void setStreamingText(const QString& text);
    // The reply row becomes the stored turn, or goes when there is none.
    void endReply(const std::optional<AIMessage>& stored);
    void setHovered(const std::optional<QUuid>& id);
    void setCopied(const std::optional<QUuid>& id);

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        AIMessage turn;
        bool streaming = false;
    };
    void changeMark(std::optional<QUuid>& mark, const std::optional<QUuid>& id, int role);
    void reindex();

    QList<Row> m_rows;
    QHash<QUuid, int> m_rowById;
    std::optional<QUuid> m_hovered;
    std::optional<QUuid> m_copied;
};
