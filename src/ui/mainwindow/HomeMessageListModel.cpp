#include "ui/mainwindow/HomeMessageListModel.h"

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageFieldChanges.h"
#include "ui/mainwindow/HomeSearch.h"
#include "ui/mainwindow/MainWindowTexts.h"

#include <QSet>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The roles a field of the note shows in; none for fields the list does not show.
QList<int> rolesOf(Message::Field field) {
    switch (field) {
    case Message::Field::text: return {HomeMessageListModel::TextRole};
    case Message::Field::title: return {HomeMessageListModel::TitleRole, HomeMessageListModel::HeadingRole};
    default: return {};
    }
}

// Whether a field can change what the home search says of the note: its text,
// its title, and what decides whether the text counts as a transcript.
bool decidesSearchAnswer(Message::Field field) {
    switch (field) {
    case Message::Field::text:
    case Message::Field::title:
    case Message::Field::transcriptionStatus:
    case Message::Field::transcriptionFailureDetail:
    case Message::Field::rawText:
    case Message::Field::editedText:
    case Message::Field::audioImportTransaction:
    case Message::Field::videoImportRecoveryState: return true;
    default: return false;
    }
}

} // namespace

HomeMessageListModel::HomeMessageListModel(VirevidState& state, QObject* parent)
    : RowRunListModel(parent), m_state(state), m_playingId(state.currentlyPlayingMessageID()) {
    // One connection for the fields of every note, rather than one per note,
    // which a library of a few hundred thousand notes would pay for in memory
    // and in the time its hand-over blocks the window.
    connect(&MessageFieldChanges::instance(), &MessageFieldChanges::fieldChanged, this,
            [this](const QUuid& id, Message::Field field) { noteFieldChanged(id, static_cast<int>(field)); });
    // The library's list is always followed by the rebuilt caches, which the
    // rows are read from; the list alone would be read against stale ones.
    connect(&state, &VirevidState::messageIndexCachesRefreshed, this, &HomeMessageListModel::sync);
    connect(&state, &VirevidState::selectedFilterChanged, this, &HomeMessageListModel::sync);
    connect(&state, &VirevidState::currentlyPlayingMessageIDChanged, this, &HomeMessageListModel::playingNoteChanged);
    // Every fact of the state a card's snapshot mirrors.
    for (auto signal : {&VirevidState::currentTranscribingMessageChanged, &VirevidState::finalTextReadyMessageIDChanged,
                        &VirevidState::canCancelTranscriptionChanged, &VirevidState::activeVideoImportIDsChanged,
                        &VirevidState::isTranscribingChanged, &VirevidState::isRecordingChanged,
                        &VirevidState::isStreamingTranscriptionChanged, &VirevidState::streamingMessageIdChanged,
                        &VirevidState::streamingAccumulatedTextChanged,
                        &VirevidState::completedStreamingPreviewMessageIDChanged,
                        &VirevidState::currentlyPlayingMessageIDChanged, &VirevidState::lastCopiedMessageIdChanged,
                        &VirevidState::isTranslatingChanged, &VirevidState::pendingTranslationMessageIdChanged,
                        &VirevidState::translationFailuresChanged, &VirevidState::translationSettingsChanged,
                        &VirevidState::appleSpeechRestartSuggestedMessageIDsChanged,
                        &VirevidState::isInstallingAppleSpeechAssetChanged})
        connect(&state, signal, this, &HomeMessageListModel::scheduleObservedRefresh);
    sync();
}

HomeMessageListModel::~HomeMessageListModel() = default;

int HomeMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant HomeMessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message& note = *m_rows[static_cast<std::size_t>(index.row())].note;
    switch (role) {
    case NoteIdRole: return note.id().toString(QUuid::WithoutBraces);
    case HeadingRole: return noteHeading(note);
    case TitleRole: return note.title().value_or(QString());
    case TimestampRole: return note.timestamp();
    case TextRole: return note.text();
    case SourceSymbolRole: return sourceTypeSymbolName(note.sourceType());
    case IsPlayingRole: return m_playingId && *m_playingId == note.id();
    case ObservedRole: return QVariant::fromValue(observedOf(m_rows[static_cast<std::size_t>(index.row())]));
    default: return {};
    }
}

QHash<int, QByteArray> HomeMessageListModel::roleNames() const {
    return {{NoteIdRole, "noteId"},       {HeadingRole, "heading"},
            {TitleRole, "title"},         {TimestampRole, "timestamp"},
            {TextRole, "messageText"},    {SourceSymbolRole, "sourceSymbol"},
            {IsPlayingRole, "isPlaying"}, {ObservedRole, "observed"}};
}

std::shared_ptr<Message> HomeMessageListModel::noteAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].note;
}

QUuid HomeMessageListModel::idAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[static_cast<std::size_t>(row)].id;
}

const Message* HomeMessageListModel::notePointerAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].note.get();
}

int HomeMessageListModel::rowOf(const QUuid& id) const {
    // Built on the first look-up after the rows changed, not with the rows:
    // hashing every id of a large list is felt where the list is handed over.
    if (!m_rowByIdValid) {
        // The note that changes right after the rows did is most often the
        // newest one, at the top: a recording's or an import's, which came
        // in that change. It is found there without hashing every id.
        constexpr std::size_t kRowsLookedAtFirst = 64;
        const std::size_t first = std::min(m_rows.size(), kRowsLookedAtFirst);
        for (std::size_t row = 0; row < first; ++row) {
            if (m_rows[row].id == id)
                return static_cast<int>(row);
        }
        ++m_rowIndexBuildCount;
        m_rowById.clear();
        m_rowById.reserve(static_cast<qsizetype>(m_rows.size()));
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            m_rowById.insert(m_rows[row].id, static_cast<int>(row));
        m_rowByIdValid = true;
    }
    return m_rowById.value(id, -1);
}

namespace {

// Each range moves the rows after it, so a change scattered over many ranges
// of a long list costs ranges × rows; beyond this the rows start afresh,
// which the views redo in one pass. A note that comes or goes is one range.
constexpr qsizetype kRangeMoveBudget = 1 << 18;
// Rows a new search may show or hide one range at a time. A list takes a few
// thousand scattered ranges in a few milliseconds, but the cost grows faster
// than their number: 6,000 cost it more than starting afresh.
constexpr qsizetype kLargeSearchChange = 4096;
// The rows of a change up to this size take their card snapshots when they
// are made, and so do the first rows of a larger one (what a window shows
// first); the others when a view first reads them. A snapshot is a few state
// look-ups, which 300,000 rows feel in their hand-over.
constexpr int kRowsObservedWhenMade = 512;

} // namespace

void HomeMessageListModel::sync() {
    const QList<std::shared_ptr<Message>>& wanted = m_state.filteredMessages();
    // Nothing listed yet, as when a large library is first handed over: the
    // decision below without the sets of ids it would build to make it.
    if (m_rows.empty() && wanted.size() > kRangeMoveBudget) {
        resetTo(wanted);
        return;
    }
    // The rows a change leaves in place at either end, told by note object
    // without a look at the notes: a note that comes or goes touches a few
    // rows of a long list, and only the rows between are weighed below
    // (hashing every id of a few hundred thousand rows was most of a save's
    // turn on the GUI thread).
    const qsizetype rowCount = static_cast<qsizetype>(m_rows.size());
    const qsizetype wantedCount = wanted.size();
    qsizetype head = 0;
    while (head < rowCount && head < wantedCount && m_rows[static_cast<std::size_t>(head)].note == wanted[head])
        ++head;
    qsizetype tail = 0;
    while (tail < rowCount - head && tail < wantedCount - head &&
           m_rows[static_cast<std::size_t>(rowCount - 1 - tail)].note == wanted[wantedCount - 1 - tail])
        ++tail;
    if (head == rowCount && head == wantedCount)
        return;
    const qsizetype rowsEnd = rowCount - tail;
    const qsizetype wantedEnd = wantedCount - tail;

    QHash<QUuid, const Message*> wantedNotes;
    wantedNotes.reserve(wantedEnd - head);
    for (qsizetype at = head; at < wantedEnd; ++at)
        wantedNotes.insert(wanted[at]->id(), wanted[at].get());

    // A row is kept only for the same note object: a note replaced by
    // another object of the same id (an import's final note taking its
    // placeholder's place) goes and comes, so its card reads the new one.
    // Whatever was known of the old object (the search's answer) is told
    // stale before the new one's row comes; the new object, made quiet, may
    // not have told it.
    QSet<QUuid> keptIds;
    keptIds.reserve(rowsEnd - head);
    QList<QUuid> replacedIds;
    qsizetype removedRanges = 0;
    bool previousRemoved = false;
    for (qsizetype at = head; at < rowsEnd; ++at) {
        const Row& row = m_rows[static_cast<std::size_t>(at)];
        const auto wantedNote = wantedNotes.constFind(row.id);
        const bool removed = wantedNote == wantedNotes.cend() || *wantedNote != row.note.get();
        if (removed && wantedNote != wantedNotes.cend())
            replacedIds.append(row.id);
        if (!removed)
            keptIds.insert(row.id);
        if (removed && !previousRemoved)
            ++removedRanges;
        previousRemoved = removed;
    }
    // The state keeps its notes in one order; should the kept ones ever come
    // in another, the rows start afresh rather than move one by one.
    bool sameOrder = true;
    qsizetype insertedRanges = 0;
    bool previousInserted = false;
    qsizetype kept = head;
    for (qsizetype at = head; at < wantedEnd; ++at) {
        const std::shared_ptr<Message>& note = wanted[at];
        const bool inserted = !keptIds.contains(note->id());
        if (inserted && !previousInserted)
            ++insertedRanges;
        previousInserted = inserted;
        if (inserted)
            continue;
        while (kept < rowsEnd && !keptIds.contains(m_rows[static_cast<std::size_t>(kept)].id))
            ++kept;
        if (kept >= rowsEnd || m_rows[static_cast<std::size_t>(kept)].id != note->id()) {
            sameOrder = false;
            break;
        }
        ++kept;
    }
    // A range or two cost the rows after them one move each, never more
    // than taking every row away and making each anew.
    const qsizetype ranges = removedRanges + insertedRanges;
    const qsizetype longest = std::max(rowCount, wantedCount);
    if (!sameOrder || (ranges > 2 && ranges * longest > kRangeMoveBudget)) {
        resetTo(wanted);
        return;
    }

    const Row* const firstRow = m_rows.data();
    removeRowsInRuns(
        m_rows,
        [&](const Row& row) {
            const qsizetype at = &row - firstRow;
            return at < head || at >= rowsEnd || keptIds.contains(row.id);
        },
        [](const Row&) {});
    for (const QUuid& id : std::as_const(replacedIds))
        Q_EMIT noteChanged(id);
    const BubbleSharedFacts shared = sharedFacts();

    for (int first = static_cast<int>(head); first < wantedEnd;) {
        if (keptIds.contains(wanted[first]->id())) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < wantedEnd && !keptIds.contains(wanted[last + 1]->id()))
            ++last;
        beginInsertRows({}, first, last);
        std::vector<Row> added;
        added.reserve(static_cast<std::size_t>(last - first + 1));
        for (int position = first; position <= last; ++position)
            added.push_back(makeRow(wanted[position]));
        m_rows.insert(m_rows.begin() + first, added.begin(), added.end());
        takeObservedOfNewRows(first, last, shared);
        endInsertRows();
        first = last + 1;
    }
    rebuildIndex();
}

void HomeMessageListModel::resetTo(const QList<std::shared_ptr<Message>>& wanted) {
    const BubbleSharedFacts shared = sharedFacts();
    // Every row goes in one range and the new ones come in another, rather
    // than a reset: a list keeps the delegates of the rows that went for the
    // rows that come, where a reset would have it make each one anew.
    if (!m_rows.empty()) {
        beginRemoveRows({}, 0, static_cast<int>(m_rows.size()) - 1);
        m_rows.clear();
        rebuildIndex();
        endRemoveRows();
        Q_EMIT everyRowGone();
    }
    // No row left that keeps to the old common snapshot.
    m_commonObserved = shared.common;
    if (!wanted.isEmpty()) {
        beginInsertRows({}, 0, static_cast<int>(wanted.size()) - 1);
        // Room for the notes that come next (a recording, an import): one
        // more row than was reserved makes the vector copy every row into a
        // new block twice the size, tens of megabytes touched at once in the
        // turn of that note's arrival at a few hundred thousand notes. Room
        // never used is never touched.
        const auto count = static_cast<std::size_t>(wanted.size());
        m_rows.reserve(count + count / 16 + 64);
        for (const std::shared_ptr<Message>& note : wanted)
            m_rows.push_back(makeRow(note));
        rebuildIndex();
        takeObservedOfNewRows(0, static_cast<int>(m_rows.size()) - 1, shared);
        endInsertRows();
    }
    ++m_freshStartCount;
}

void HomeMessageListModel::rebuildIndex() {
    m_rowById.clear();
    m_rowByIdValid = false;
}

void HomeMessageListModel::noteFieldChanged(const QUuid& id, int field) {
    const auto changed = static_cast<Message::Field>(field);
    QList<int> roles = rolesOf(changed);
    const bool searchable = decidesSearchAnswer(changed);
    if (roles.isEmpty() && !searchable)
        return;
    // Also for a note not listed now: whatever was known of it is stale.
    if (searchable)
        Q_EMIT noteChanged(id);
    const int row = rowOf(id);
    if (row < 0)
        return;
    // A status change shows in no role, but it decides whether the text is
    // searched, so the filter must hear of it as a change of the text.
    if (roles.isEmpty())
        roles = {TextRole};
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
    // Before the proxy hears of the change, so that it tests the note again.
    connect(&notes, &HomeMessageListModel::noteChanged, this, &HomeSearchFilterModel::forgetAnswer);
    connect(&notes, &HomeMessageListModel::everyRowGone, this, &HomeSearchFilterModel::everyRowGone);
    // Rows that come, go or move leave the answers by row behind; the
    // answers by id still hold.
    const auto rowsMove = [this] {
        m_answersFollowRows = false;
        m_answersByRow.clear();
    };
    connect(&notes, &QAbstractItemModel::rowsAboutToBeInserted, this, rowsMove);
    connect(&notes, &QAbstractItemModel::rowsAboutToBeRemoved, this, rowsMove);
    connect(&notes, &QAbstractItemModel::rowsAboutToBeMoved, this, rowsMove);
    connect(&notes, &QAbstractItemModel::modelAboutToBeReset, this, rowsMove);
    connect(&notes, &QAbstractItemModel::layoutAboutToBeChanged, this, rowsMove);
    setSourceModel(&notes);
    setDynamicSortFilter(true);
}

bool HomeSearchFilterModel::searchedTheRows(const HomeSearchRun& run) const {
    if (!run.searched || run.searched->size() != static_cast<std::size_t>(m_notes.rowCount()) ||
        run.matched.size() != run.searched->size())
        return false;
    const std::vector<HomeSearchEntry>& searched = *run.searched;
    for (std::size_t row = 0; row < searched.size(); ++row) {
        if (searched[row].id != m_notes.idAt(static_cast<int>(row)))
            return false;
    }
    return true;
}

void HomeSearchFilterModel::setSearch(const HomeSearchRun* run) {
    // Copied: the list hears of the change before the answers are taken.
    std::optional<SearchTextQuery> query = run ? run->query : std::nullopt;
    QHash<QUuid, bool> answers = query ? run->answers : QHash<QUuid, bool>();
    const bool byRow = query && searchedTheRows(*run);
    std::vector<char> answersByRow = byRow ? run->matched : std::vector<char>();
    // Whether a row shows before and after the run; nothing for a note
    // without an answer, which counts as a change.
    const auto shownBefore = [this](int row) -> std::optional<bool> {
        return m_query ? knownAnswer(row) : std::optional<bool>(true);
    };
    const auto shownAfter = [&](int row, const QUuid& id) -> std::optional<bool> {
        if (!query)
            return true;
        if (byRow)
            return answersByRow[static_cast<std::size_t>(row)] != 0;
        const auto known = answers.constFind(id);
        return known == answers.cend() ? std::nullopt : std::optional<bool>(*known);
    };
    // A new query can show or hide thousands of rows scattered over the list;
    // one reset costs the views less than a signal for each of their ranges.
    // Which rows would show or hide, told by the answers alone.
    qsizetype changedRows = 0;
    for (int row = 0; row < m_notes.rowCount() && changedRows <= kLargeSearchChange; ++row) {
        const std::optional<bool> before = shownBefore(row);
        const std::optional<bool> after = shownAfter(row, m_notes.idAt(row));
        changedRows += !before || !after || *before != *after ? 1 : 0;
    }
    const auto take = [&] {
        m_query = std::move(query);
        m_answers = std::move(answers);
        m_answersFollowRows = byRow;
        m_answersByRow = std::move(answersByRow);
    };
    if (changedRows > kLargeSearchChange) {
        m_hidingEveryRow = true;
        invalidateFilter();
        m_hidingEveryRow = false;
        Q_EMIT everyRowGone();
        take();
        invalidateFilter();
        return;
    }
    take();
    // Every row known before and after, none shown or hidden: a typed letter
    // that keeps the same notes costs the list nothing.
    if (changedRows > 0)
        invalidateFilter();
}

void HomeSearchFilterModel::forgetAnswer(const QUuid& id) {
    m_answers.remove(id);
    const int row = m_answersFollowRows ? m_notes.rowOf(id) : -1;
    if (followsRow(row))
        m_answersByRow[static_cast<std::size_t>(row)] = kUnknown;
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
    if (m_hidingEveryRow)
        return false;
    if (!m_query)
        return true;
    if (const std::optional<bool> known = knownAnswer(sourceRow))
        return *known;
    const Message* note = m_notes.notePointerAt(sourceRow);
    if (!note)
        return false;
    const bool matches = homeSearchMatches(*note, *m_query);
    m_answers.insert(m_notes.idAt(sourceRow), matches);
    if (followsRow(sourceRow))
        m_answersByRow[static_cast<std::size_t>(sourceRow)] = matches ? 1 : 0;
    return matches;
}

bool HomeSearchFilterModel::followsRow(int row) const {
    return m_answersFollowRows && row >= 0 && row < static_cast<int>(m_answersByRow.size());
}

std::optional<bool> HomeSearchFilterModel::knownAnswer(int row) const {
    // While the answers follow the rows they alone tell: a note forgotten
    // there is to be tested again.
    if (followsRow(row)) {
        const char answer = m_answersByRow[static_cast<std::size_t>(row)];
        return answer == kUnknown ? std::nullopt : std::optional<bool>(answer != 0);
    }
    const auto known = m_answers.constFind(m_notes.idAt(row));
    return known == m_answers.cend() ? std::nullopt : std::optional<bool>(*known);
}

HomeMessageListModel::Row HomeMessageListModel::makeRow(const std::shared_ptr<Message>& note) {
    return {note, note->id(), std::nullopt, false};
}

// A row taken between two passes keeps to the common snapshot of the last
// pass, as the rows already there do, until the next pass takes it again;
// its own snapshot is the state's as it is now, which the next pass then
// finds unchanged.
void HomeMessageListModel::takeObserved(const Row& row, const BubbleSharedFacts& shared) const {
    MessageBubbleObservedState observed = m_state.bubbleObservedState(*row.note, shared);
    if (observed == m_commonObserved)
        row.observed = std::nullopt;
    else
        row.observed = std::move(observed);
    row.observedTaken = true;
}

void HomeMessageListModel::takeObservedOfNewRows(int first, int last, const BubbleSharedFacts& shared) {
    const int end = last - first < kRowsObservedWhenMade ? last : first + kRowsObservedWhenMade - 1;
    for (int row = first; row <= end; ++row)
        takeObserved(m_rows[static_cast<std::size_t>(row)], shared);
}

const MessageBubbleObservedState& HomeMessageListModel::observedOf(const Row& row) const {
    if (!row.observedTaken)
        takeObserved(row, sharedFacts());
    return row.observed ? *row.observed : m_commonObserved;
}

BubbleSharedFacts HomeMessageListModel::sharedFacts() const {
    return m_state.bubbleSharedFacts(m_state.translationEnabled(), m_state.translationTargetLanguage());
}

MessageBubbleObservedState HomeMessageListModel::observedAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return observedOf(m_rows[static_cast<std::size_t>(row)]);
}

// A burst of changes (a transcription that starts sets several facts at
// once) takes the snapshots once.
void HomeMessageListModel::scheduleObservedRefresh() {
    if (m_observedRefreshScheduled)
        return;
    m_observedRefreshScheduled = true;
    QMetaObject::invokeMethod(this, &HomeMessageListModel::refreshObserved, Qt::QueuedConnection);
}

void HomeMessageListModel::refreshObserved() {
    m_observedRefreshScheduled = false;
    const BubbleSharedFacts shared = sharedFacts();
    int runStart = -1;
    const auto endRun = [this, &runStart](int end) {
        if (runStart < 0)
            return;
        Q_EMIT dataChanged(index(runStart), index(end - 1), {ObservedRole});
        runStart = -1;
    };
    // A view reads the rows as the runs are told, so the new common snapshot
    // stands from the start; the old one tells which rows changed.
    const MessageBubbleObservedState before = std::exchange(m_commonObserved, shared.common);
    const MessageBubbleObservedState& common = m_commonObserved;
    for (Row& row : m_rows) {
        const int at = static_cast<int>(&row - m_rows.data());
        // No view has read it: it is read as the state stands when one does.
        if (!row.observedTaken) {
            endRun(at);
            continue;
        }
        MessageBubbleObservedState observed = m_state.bubbleObservedState(*row.note, shared);
        const bool same = observed == (row.observed ? *row.observed : before);
        if (observed == common)
            row.observed = std::nullopt;
        else if (!row.observed || *row.observed != observed)
            row.observed = observed;
        if (same) {
            endRun(at);
            continue;
        }
        if (runStart < 0)
            runStart = at;
    }
    endRun(static_cast<int>(m_rows.size()));
}
