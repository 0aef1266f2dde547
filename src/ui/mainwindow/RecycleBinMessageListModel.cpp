/*
 * Keeps a flat list model of the notes in the recycle bin in step with the library, so views see
 * single removals, moves and insertions instead of a reset. Each row holds a note, its id, the
 * connection that watches the note and a snapshot of the values shown; data() answers from that
 * snapshot, while the playing and busy states live beside the rows, keyed by id. Changes to which
 * notes are listed, or to their order, go through sync(), and changes inside a note through
 * reread(), which reports just the roles that differ. m_rowById maps ids to row numbers and has to
 * be rebuilt whenever rows shift.
 */
#include "ui/mainwindow/RecycleBinMessageListModel.h"

#include "ui/mainwindow/MainWindowTexts.h"

#include "state/VirevidState.h"
#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "state/library/recycle/PermanentDeletionOutcome.h"
#include "library/status/FileExistenceCache.h"
#include "ui/mainwindow/RecycleBinActions.h"
#include "ui/mainwindow/RecycleBinTexts.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kUrgentDays = 7;
// Seconds since 1970 that still fit a millisecond count, with room to spare.
constexpr double kLargestPlaceableSeconds = 9.0e15;

// The bound is checked before rounding because llround has no defined result for values outside
// its range. At the limit, 9.0e15 seconds become 9.0e18 milliseconds, just under the 64-bit
// maximum of about 9.22e18.
std::optional<QDateTime> localDateTime(double seconds) {
    if (!std::isfinite(seconds) || std::abs(seconds) > kLargestPlaceableSeconds)
        return std::nullopt;
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::LocalTime);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// Whole calendar days from one moment to the other, incomplete days dropped
// (towards zero); 0 when either cannot be placed in the calendar.
qint64 wholeDaysBetween(double fromSeconds, double toSeconds) {
    const std::optional<QDateTime> from = localDateTime(fromSeconds);
    const std::optional<QDateTime> to = localDateTime(toSeconds);
    if (!from || !to)
        return 0;
    // Deleted on the 1st at 18:00 and seen on the 3rd at 09:00, the dates are 2 days apart, but 2
    // days after the deletion is 18:00 on the 3rd, still ahead, so 1 whole day has passed.
    qint64 days = from->date().daysTo(to->date());
    // The dates count a day that the times of day may not have completed.
    if (days > 0 && from->addDays(days) > *to)
        --days;
    else if (days < 0 && from->addDays(days) < *to)
        ++days;
    return days;
}

} // namespace

// A note without a deletion time, or with one that cannot be placed in the calendar, has the full
// retention left. Once the retention has run out the answer stays 0.
qint64 recycleBinDaysLeft(const std::optional<double>& deletedAt, double nowSeconds) {
    if (!deletedAt)
        return qint64{kRecycleBinRetentionDays};
    return std::max<qint64>(0, qint64{kRecycleBinRetentionDays} - wholeDaysBetween(*deletedAt, nowSeconds));
}

// The limit is inclusive: 7 days left is urgent, 8 is not.
bool recycleBinDaysLeftIsUrgent(qint64 daysLeft) {
    return daysLeft <= kUrgentDays;
}

QString recycleBinDurationText(const std::optional<double>& seconds) {
    // 2^63: from there on no 64-bit count holds the rounded seconds.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds >= 0x1p63)
        return u"—"_s;
    // Halves away from zero, as llround rounds.
    const long long total = std::llround(*seconds);
    // Minutes do not wrap into hours: 125.5 seconds round to 126 and give "02:06", 3725 give
    // "62:05". A positive length under half a second gives "00:00", not the dash.
    return QString::asprintf("%02lld:%02lld", total / 60, total % 60);
}

RecycleBinMessageListModel::RecycleBinMessageListModel(VirevidState& state, RecycleBinActions& actions, Clock& clock,
                                                       QObject* parent)
    : RowRunListModel(parent), m_state(state), m_actions(actions), m_clock(clock),
      m_playingId(state.currentlyPlayingMessageID()) {
    // A new list of notes, and moving notes in and out of the bin, are each
    // followed by the rebuilt caches.
    connect(&state, &VirevidState::messageIndexCachesRefreshed, this, &RecycleBinMessageListModel::sync);
    connect(&state, &VirevidState::currentlyPlayingMessageIDChanged, this,
            &RecycleBinMessageListModel::playingNoteChanged);
    // The connections report later changes only, so the first fill is done here.
    sync();
}

// The watching lambdas use this model's members, which are destroyed before the QObject base drops
// its connections, so they are cut while the members still exist.
RecycleBinMessageListModel::~RecycleBinMessageListModel() {
    for (const Row& row : m_rows)
        disconnect(row.watch);
}

int RecycleBinMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecycleBinMessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case MessageIdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case HeadingRole:
        return row.shown.heading;
    case MessageTextRole:
        return row.shown.text;
    case DaysLeftRole:
        return row.shown.daysLeft;
    case DaysLeftTextRole:
        return RecycleBinTexts::kDaysLeft.text(row.shown.daysLeft);
    case IsUrgentRole:
        return recycleBinDaysLeftIsUrgent(row.shown.daysLeft);
    case SourceSymbolRole:
        return row.shown.sourceSymbol;
    case DurationTextRole:
        return row.shown.durationText;
    case CanPlayRole:
        return row.shown.canPlay;
    // Playing and busy are looked up by id at the time of asking, so they hold for a note whose
    // row is removed and later made anew.
    case IsPlayingRole:
        return m_playingId == row.id;
    case IsBusyRole:
        return m_busy.contains(row.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecycleBinMessageListModel::roleNames() const {
    return {
        {MessageIdRole, "messageId"},
        {HeadingRole, "heading"},
        {MessageTextRole, "messageText"},
        {DaysLeftRole, "daysLeft"},
        {DaysLeftTextRole, "daysLeftText"},
        {IsUrgentRole, "isUrgent"},
        {SourceSymbolRole, "sourceSymbol"},
        {DurationTextRole, "durationText"},
        {CanPlayRole, "canPlay"},
        {IsPlayingRole, "isPlaying"},
        {IsBusyRole, "isBusy"},
    };
}

// Null when the id has no row. The caller shares ownership, so the note outlives a row that goes
// meanwhile.
std::shared_ptr<Message> RecycleBinMessageListModel::noteOf(const QUuid& id) const {
    const int row = rowOf(id);
    return row < 0 ? nullptr : m_rows[static_cast<std::size_t>(row)].note;
}

// An id without a row can be marked too; then no row is reported, but busyNotesChanged still goes
// out. Setting the state it already has does nothing.
void RecycleBinMessageListModel::setBusy(const QUuid& id, bool busy) {
    if (busy == m_busy.contains(id))
        return;
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    const int row = rowOf(id);
    if (row >= 0)
        emitRowChanged(row, {IsBusyRole});
    Q_EMIT busyNotesChanged();
}

void RecycleBinMessageListModel::sync() {
    // Cleared first, so a queued sync that this call overtakes finds nothing to do, and a change
    // arriving during the work can schedule another.
    m_syncScheduled = false;
    // A note listed twice (a damaged index) is shown once.
    QList<std::shared_ptr<Message>> wanted;
    QHash<QUuid, std::shared_ptr<Message>> wantedById;
    for (const std::shared_ptr<Message>& note : m_actions.recycleBinMessages()) {
        if (!note || wantedById.contains(note->id()))
            continue;
        wantedById.insert(note->id(), note);
        wanted.append(note);
    }
    const int before = count();

    removeRowsInRuns(
        m_rows, [&wantedById](const Row& row) { return wantedById.contains(row.id); },
        [](const Row& row) { disconnect(row.watch); });
    // The next step asks the index which wanted notes already have a row, so the removed ones must
    // be out of it.
    rebuildIndex();

    // The kept rows take the bin's order, one move at a time; a deletion
    // time that changed moves its note.
    QList<QUuid> keptOrder;
    for (const std::shared_ptr<Message>& note : std::as_const(wanted)) {
        if (m_rowById.contains(note->id()))
            keptOrder.append(note->id());
    }
    // Rows before target are final, and rows and keptOrder hold the same ids, so the search
    // forward always ends. With rows A, B, C and the order C, A, B, C moves from 2 to 0 and the
    // rest already match.
    for (int target = 0; target < keptOrder.size(); ++target) {
        if (m_rows[static_cast<std::size_t>(target)].id == keptOrder[target])
            continue;
        int from = target + 1;
        while (m_rows[static_cast<std::size_t>(from)].id != keptOrder[target])
            ++from;
        beginMoveRows({}, from, from, {}, target);
        Row moved = std::move(m_rows[static_cast<std::size_t>(from)]);
        // Since from lies behind target, erasing first does not shift the place to insert at.
        m_rows.erase(m_rows.begin() + from);
        m_rows.insert(m_rows.begin() + target, std::move(moved));
        endMoveRows();
    }

    // A reloaded library brings new note objects under the same ids.
    for (int row = 0; row < count(); ++row) {
        Row& kept = m_rows[static_cast<std::size_t>(row)];
        const std::shared_ptr<Message>& current = wantedById[kept.id];
        if (kept.note == current)
            continue;
        // The old object may live on elsewhere; its changes must no longer reach this row.
        disconnect(kept.watch);
        kept.note = current;
        watch(kept);
        reread(row);
    }

    // The kept rows are already in wanted order, so a mismatch means the note at first is new.
    // With row B and wanted A, B, C, D, A goes in at 0, B matches, then C and D go in together as
    // 2 to 3.
    for (int first = 0; first < wanted.size();) {
        if (first < count() && m_rows[static_cast<std::size_t>(first)].id == wanted[first]->id()) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < wanted.size() && !m_rowById.contains(wanted[last + 1]->id()))
            ++last;
        // The rows are built before the insertion is announced, so notes and files are read while
        // the model is still consistent.
        std::vector<Row> added;
        added.reserve(static_cast<std::size_t>(last - first + 1));
        for (int position = first; position <= last; ++position)
            added.push_back(makeRow(wanted[position]));
        beginInsertRows({}, first, last);
        m_rows.insert(m_rows.begin() + first, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        endInsertRows();
        first = last + 1;
    }
    rebuildIndex();

    if (count() != before)
        Q_EMIT countChanged();
}

// Days left depend on the clock and playability on the file's existence. Neither raises a field
// change on the note, so every row is read again even when sync() found nothing new.
void RecycleBinMessageListModel::refresh() {
    sync();
    for (int row = 0; row < count(); ++row)
        reread(row);
}

RecycleBinMessageListModel::Shown RecycleBinMessageListModel::shownOf(const Message& note) const {
    Shown shown;
    shown.heading = noteHeading(note);
    shown.text = note.text();
    shown.daysLeft = recycleBinDaysLeft(note.deletedAt(), m_clock.nowSeconds());
    shown.durationText = recycleBinDurationText(note.cachedAudioDuration());
    shown.sourceSymbol = sourceTypeSymbolName(note.sourceType());
    const std::optional<QUrl> audio = audioFileURL(note);
    shown.canPlay = audio && cachedFileExists(audio->path());
    return shown;
}

RecycleBinMessageListModel::Row RecycleBinMessageListModel::makeRow(const std::shared_ptr<Message>& note) {
    Row row{note, note->id(), shownOf(*note), {}};
    watch(row);
    return row;
}

// The lambda captures the id, not the row or its number, because rows move within the vector.
void RecycleBinMessageListModel::watch(Row& row) {
    const QUuid id = row.id;
    row.watch = connect(row.note.get(), &Message::fieldChanged, this,
                        [this, id](Message::Field field) { noteFieldChanged(id, static_cast<int>(field)); });
}

void RecycleBinMessageListModel::rebuildIndex() {
    m_rowById.clear();
    m_rowById.reserve(count());
    for (int row = 0; row < count(); ++row)
        m_rowById.insert(m_rows[static_cast<std::size_t>(row)].id, row);
}

void RecycleBinMessageListModel::reread(int row) {
    Row& changed = m_rows[static_cast<std::size_t>(row)];
    const Shown now = shownOf(*changed.note);
    // Leaving early also keeps the role list from being empty, which Qt views take to mean that
    // every role changed.
    if (now == changed.shown)
        return;
    QList<int> roles;
    if (now.heading != changed.shown.heading)
        roles << HeadingRole;
    if (now.text != changed.shown.text)
        roles << MessageTextRole;
    if (now.daysLeft != changed.shown.daysLeft)
        roles << DaysLeftRole << DaysLeftTextRole << IsUrgentRole;
    if (now.durationText != changed.shown.durationText)
        roles << DurationTextRole;
    if (now.sourceSymbol != changed.shown.sourceSymbol)
        roles << SourceSymbolRole;
    if (now.canPlay != changed.shown.canPlay)
        roles << CanPlayRole;
    // Stored before the signal, since views call data() from within it and must get the new
    // values.
    changed.shown = now;
    emitRowChanged(row, roles);
}

void RecycleBinMessageListModel::noteFieldChanged(const QUuid& id, int field) {
    const int row = rowOf(id);
    if (row < 0)
        return;
    switch (static_cast<Message::Field>(field)) {
    case Message::Field::isDeleted:
        scheduleSync();
        return;
    // A new deletion time can change both the note's place, which the queued sync settles, and its
    // days left, which are reread at once.
    case Message::Field::deletedAt:
        scheduleSync();
        reread(row);
        return;
    case Message::Field::text:
    case Message::Field::title:
    case Message::Field::cachedAudioDuration:
    case Message::Field::audioFileURLString:
        reread(row);
        return;
    default:
        return;
    }
}

void RecycleBinMessageListModel::playingNoteChanged() {
    const std::optional<QUuid> before = m_playingId;
    m_playingId = m_state.currentlyPlayingMessageID();
    if (before == m_playingId)
        return;
    // Both the note that stopped and the one that started are reported; either may be absent or
    // have no row here.
    for (const std::optional<QUuid>& id : {before, m_playingId}) {
        const int row = id ? rowOf(*id) : -1;
        if (row >= 0)
            emitRowChanged(row, {IsPlayingRole});
    }
}

void RecycleBinMessageListModel::emitRowChanged(int row, const QList<int>& roles) {
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

// Several changes in a row, such as emptying the bin, lead to one sync from the event loop, after
// the note's own change has finished. If the model is destroyed first, Qt drops the queued call.
void RecycleBinMessageListModel::scheduleSync() {
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_syncScheduled)
                sync();
        },
        Qt::QueuedConnection);
}
