/*
 * Feeds a list view with the turns of a conversation plus at most one streaming reply row, kept
 * last in m_rows. A reply goes through beginReply, then setStreamingText as text arrives, then
 * endReply, which swaps the row for the stored turn or removes it; the last two do nothing without
 * a streaming row. m_rowById maps the ids of stored turns to row numbers, so it has to follow
 * every change of position. The hovered and copied marks are kept as ids beside the rows, and
 * data() derives their roles on request.
 */
#include "ui/aichat/AIChatTurnsModel.h"

#include <utility>

AIChatTurnsModel::AIChatTurnsModel(QObject* parent) : QAbstractListModel(parent) {}

int AIChatTurnsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AIChatTurnsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[index.row()];
    const bool assistant = row.turn.role == AIMessage::Role::assistant;
    const bool storedReply = assistant && !row.streaming;
    switch (role) {
    case TurnIdRole:
        // The streaming row is not a stored turn yet, so it gives an empty id whatever its message
        // holds.
        return row.streaming ? QString() : row.turn.id.toString(QUuid::WithoutBraces);
    case IsAssistantRole:
        return assistant;
    case ContentRole:
        return row.turn.content;
    case IsStoredReplyRole:
        return storedReply;
    case IsPlaceholderRole:
        return row.streaming && row.turn.content.isEmpty();
    case IsStreamingRowRole:
        return row.streaming;
    case IsHoveredRole:
        // An unset mark equals no id, and a mark that names a user's turn shows nothing because
        // storedReply is false there.
        return storedReply && m_hovered == row.turn.id;
    case IsCopiedRole:
        return storedReply && m_copied == row.turn.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> AIChatTurnsModel::roleNames() const {
    return {
        {TurnIdRole, "turnId"},
        {IsAssistantRole, "isAssistant"},
        {ContentRole, "content"},
        {IsStoredReplyRole, "isStoredReply"},
        {IsPlaceholderRole, "isPlaceholder"},
        {IsStreamingRowRole, "isStreamingRow"},
        {IsHoveredRole, "isHovered"},
        {IsCopiedRole, "isCopied"},
    };
}

// Replaces every row, a streaming one included, after which endReply has nothing to end. The marks
// survive the reset and show again if their ids are among the new turns.
void AIChatTurnsModel::setTurns(const QList<AIMessage>& turns) {
    beginResetModel();
    m_rows.clear();
    for (const AIMessage& turn : turns)
        m_rows.append({turn, false});
    reindex();
    endResetModel();
    Q_EMIT countChanged();
}

void AIChatTurnsModel::appendTurn(const AIMessage& turn) {
    // Turns go before a streaming reply row, which always stays last.
    const int at = !m_rows.isEmpty() && m_rows.constLast().streaming ? static_cast<int>(m_rows.size()) - 1
                                                                      : static_cast<int>(m_rows.size());
    // With three rows of which the last streams, the new turn takes row 2 and the reply row moves
    // to 3.
    beginInsertRows({}, at, at);
    m_rows.insert(at, {turn, false});
    // Done before endInsertRows, so that whoever reacts to that signal already finds ids at their
    // new rows.
    reindex();
    endInsertRows();
    Q_EMIT countChanged();
}

void AIChatTurnsModel::beginReply() {
    if (!m_rows.isEmpty() && m_rows.constLast().streaming)
        return;
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    AIMessage reply;
    reply.role = AIMessage::Role::assistant;
    // No reindex here: a streaming row is kept out of m_rowById.
    m_rows.append({reply, true});
    endInsertRows();
    Q_EMIT countChanged();
}

// Takes the whole text so far, not the newest piece, and replaces what the row holds.
void AIChatTurnsModel::setStreamingText(const QString& text) {
    if (m_rows.isEmpty() || !m_rows.constLast().streaming || m_rows.constLast().turn.content == text)
        return;
    const bool wasEmpty = m_rows.constLast().turn.content.isEmpty();
    m_rows.last().turn.content = text;
    const QModelIndex at = index(static_cast<int>(m_rows.size()) - 1);
    // The placeholder state flips only between empty and non-empty text, so later updates announce
    // the content alone.
    if (wasEmpty != text.isEmpty())
        Q_EMIT dataChanged(at, at, {ContentRole, IsPlaceholderRole});
    else
        Q_EMIT dataChanged(at, at, {ContentRole});
}

void AIChatTurnsModel::endReply(const std::optional<AIMessage>& stored) {
    if (m_rows.isEmpty() || !m_rows.constLast().streaming)
        return;
    const int at = static_cast<int>(m_rows.size()) - 1;
    if (!stored) {
        beginRemoveRows({}, at, at);
        m_rows.removeLast();
        endRemoveRows();
        Q_EMIT countChanged();
        return;
    }
    const bool sameText = m_rows.constLast().turn.content == stored->content;
    m_rows.last() = {*stored, false};
    // The turn keeps the reply row's position, so one new entry is enough and the count does not
    // change.
    m_rowById.insert(stored->id, at);
    const QModelIndex changed = index(at);
    // Only what changes: a long reply's text is laid out again only when it
    // differs from what streamed.
    QList<int> roles{TurnIdRole, IsStoredReplyRole, IsStreamingRowRole, IsHoveredRole, IsCopiedRole};
    if (!sameText)
        roles << ContentRole << IsPlaceholderRole;
    Q_EMIT dataChanged(changed, changed, roles);
}

void AIChatTurnsModel::setHovered(const std::optional<QUuid>& id) { changeMark(m_hovered, id, IsHoveredRole); }

void AIChatTurnsModel::setCopied(const std::optional<QUuid>& id) { changeMark(m_copied, id, IsCopiedRole); }

void AIChatTurnsModel::changeMark(std::optional<QUuid>& mark, const std::optional<QUuid>& id, int role) {
    if (mark == id)
        return;
    const std::optional<QUuid> before = std::exchange(mark, id);
    // Both the row that loses the mark and the one that gains it must repaint.
    for (const std::optional<QUuid>& touched : {before, id}) {
        if (!touched)
            continue;
        const auto found = m_rowById.constFind(*touched);
        // An id without a row is still remembered as the mark; it shows once a stored reply with
        // that id arrives.
        if (found == m_rowById.cend())
            continue;
        const QModelIndex at = index(*found);
        Q_EMIT dataChanged(at, at, {role});
    }
}

void AIChatTurnsModel::reindex() {
    m_rowById.clear();
    // If two turns share an id, the later row wins.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i].streaming)
            m_rowById.insert(m_rows[i].turn.id, i);
    }
}
