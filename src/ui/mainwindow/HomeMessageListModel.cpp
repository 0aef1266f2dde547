#include "ui/mainwindow/HomeMessageListModel.h"

#include "app/state/VirevidState.h"
#include "library/record/Message.h"
#include "ui/mainwindow/HomeSearch.h"
#include "ui/mainwindow/MainWindowTexts.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

QString heading(const Message& note) {
    const std::optional<QString>& title = note.title();
    return title && !title->isEmpty() ? *title : note.timestamp();
}

// The roles a field of the note shows in; none for fields the list does not show.
QList<int> rolesOf(Message::Field field) {
    switch (field) {
    case Message::Field::text: return {HomeMessageListModel::TextRole};
    case Message::Field::title: return {HomeMessageListModel::TitleRole, HomeMessageListModel::HeadingRole};
    default: return {};
    }
}

} // namespace

HomeMessageListModel::HomeMessageListModel(VirevidState& state, QObject* parent)
    : QAbstractListModel(parent), m_state(state), m_playingId(state.currentlyPlayingMessageID()) {
    connect(&state, &VirevidState::messageIndexCachesRefreshed, this, &HomeMessageListModel::sync);
    connect(&state, &VirevidState::messagesChanged, this, &HomeMessageListModel::sync);
    connect(&state, &VirevidState::selectedFilterChanged, this, &HomeMessageListModel::sync);
    connect(&state, &VirevidState::currentlyPlayingMessageIDChanged, this, &HomeMessageListModel::playingNoteChanged);
    sync();
}

HomeMessageListModel::~HomeMessageListModel() {
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
}

int HomeMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant HomeMessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message& note = *m_rows[static_cast<std::size_t>(index.row())].note;
    switch (role) {
    case NoteIdRole: return note.id().toString(QUuid::WithoutBraces);
    case HeadingRole: return heading(note);
    case TitleRole: return note.title().value_or(QString());
    case TimestampRole: return note.timestamp();
    case TextRole: return note.text();
    case SourceSymbolRole: return sourceTypeSymbolName(note.sourceType());
    case IsPlayingRole: return m_playingId && *m_playingId == note.id();
    default: return {};
    }
}

QHash<int, QByteArray> HomeMessageListModel::roleNames() const {
    return {{NoteIdRole, "noteId"},       {HeadingRole, "heading"},
            {TitleRole, "title"},         {TimestampRole, "timestamp"},
            {TextRole, "messageText"},    {SourceSymbolRole, "sourceSymbol"},
            {IsPlayingRole, "isPlaying"}};
}

std::shared_ptr<Message> HomeMessageListModel::noteAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].note;
}

int HomeMessageListModel::rowOf(const QUuid& id) const {
    return m_rowById.value(id, -1);
}

void HomeMessageListModel::sync() {
    const QList<std::shared_ptr<Message>>& wanted = m_state.filteredMessages();
    QSet<QUuid> wantedIds;
    wantedIds.reserve(wanted.size());
    for (const std::shared_ptr<Message>& note : wanted)
        wantedIds.insert(note->id());

    // Rows that left, removed in runs from the end so earlier rows keep
    // their places.
    for (int last = static_cast<int>(m_rows.size()) - 1; last >= 0;) {
        if (wantedIds.contains(m_rows[static_cast<std::size_t>(last)].id)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !wantedIds.contains(m_rows[static_cast<std::size_t>(first - 1)].id))
            --first;
        beginRemoveRows({}, first, last);
        for (int row = first; row <= last; ++row)
            unwatch(m_rows[static_cast<std::size_t>(row)]);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }

    QSet<QUuid> keptIds;
    keptIds.reserve(static_cast<qsizetype>(m_rows.size()));
    for (const Row& row : m_rows)
        keptIds.insert(row.id);

    // The state keeps its notes in one order; should the kept ones ever come
    // in another, the rows start afresh rather than move one by one.
    bool sameOrder = true;
    std::size_t kept = 0;
    for (const std::shared_ptr<Message>& note : wanted) {
        if (!keptIds.contains(note->id()))
            continue;
        if (kept >= m_rows.size() || m_rows[kept].id != note->id()) {
            sameOrder = false;
            break;
        }
        ++kept;
    }
    if (!sameOrder) {
        beginResetModel();
        for (const Row& row : m_rows)
            unwatch(row);
        m_rows.clear();
        for (const std::shared_ptr<Message>& note : wanted) {
            m_rows.push_back({note, note->id()});
            watch(m_rows.back());
        }
        ++m_resetCount;
        endResetModel();
        rebuildIndex();
        return;
    }

    for (int first = 0; first < wanted.size();) {
        if (keptIds.contains(wanted[first]->id())) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < wanted.size() && !keptIds.contains(wanted[last + 1]->id()))
            ++last;
        beginInsertRows({}, first, last);
        std::vector<Row> added;
        added.reserve(static_cast<std::size_t>(last - first + 1));
        for (int position = first; position <= last; ++position) {
            added.push_back({wanted[position], wanted[position]->id()});
            watch(added.back());
        }
        m_rows.insert(m_rows.begin() + first, added.begin(), added.end());
        endInsertRows();
        first = last + 1;
    }
    rebuildIndex();
}

void HomeMessageListModel::watch(const Row& row) {
    const QUuid id = row.id;
    m_connections.insert(id, connect(row.note.get(), &Message::fieldChanged, this,
                                     [this, id](Message::Field field) { noteFieldChanged(id, static_cast<int>(field)); }));
}

void HomeMessageListModel::unwatch(const Row& row) {
    disconnect(m_connections.take(row.id));
}

void HomeMessageListModel::rebuildIndex() {
    m_rowById.clear();
    m_rowById.reserve(static_cast<qsizetype>(m_rows.size()));
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        m_rowById.insert(m_rows[row].id, static_cast<int>(row));
}

void HomeMessageListModel::noteFieldChanged(const QUuid& id, int field) {
    const QList<int> roles = rolesOf(static_cast<Message::Field>(field));
    const int row = rowOf(id);
    if (roles.isEmpty() || row < 0)
        return;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

void HomeMessageListModel::playingNoteChanged() {
    const std::optional<QUuid> before = m_playingId;
    m_playingId = m_state.currentlyPlayingMessageID();
    if (before == m_playingId)
        return;
    for (const std::optional<QUuid>& id : {before, m_playingId}) {
        const int row = id ? rowOf(*id) : -1;
        if (row >= 0) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at, {IsPlayingRole});
        }
    }
}

HomeSearchFilterModel::HomeSearchFilterModel(HomeMessageListModel& notes, QObject* parent)
    : QSortFilterProxyModel(parent), m_notes(notes) {
    setSourceModel(&notes);
    setDynamicSortFilter(true);
}

void HomeSearchFilterModel::setSearch(bool isSearching, const QString& text) {
    std::optional<SearchTextQuery> query;
    if (isSearching && !text.isEmpty())
        query = SearchTextQuery::scriptVariants(text);
    if (query == m_query)
        return;
    m_query = std::move(query);
    invalidateFilter();
}

int HomeSearchFilterModel::mapToNotesRow(int row) const {
    return mapToSource(index(row, 0)).row();
}

int HomeSearchFilterModel::rowOfNote(const QUuid& id) const {
    const int notesRow = m_notes.rowOf(id);
    if (notesRow < 0)
        return -1;
    return mapFromSource(m_notes.index(notesRow)).row();
}

bool HomeSearchFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!m_query)
        return true;
    const std::shared_ptr<Message> note = m_notes.noteAt(sourceRow);
    return note && homeSearchMatches(*note, *m_query);
}
