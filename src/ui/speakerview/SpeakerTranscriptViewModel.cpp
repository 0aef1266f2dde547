/*
 * Turns a note's timed text and speaker turns into list rows, and keeps those rows in step with
 * the note, the playback time and an open editor. A change to the note passes through a field
 * filter and an identity check, then a queued rebuild makes blocks, translations, rows and playing
 * ranges in that order. Rows and their drawn text sit in two parallel lists which must change
 * together, with a map from chunk id to row beside them. While a piece is being edited the blocks
 * are frozen, and closing the editor catches up. Taps on times and follow requests are posted to
 * the next turn of the event loop.
 */
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include "core/Log.h"
#include "library/projection/SpeakerAlignment.h"
#include "library/record/Message.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "ui/design/SpeakerPalette.h"
#include "ui/detail/TranscriptParagraphLabels.h"
#include "ui/speakerview/SpeakerChipEdits.h"
#include "ui/speakerview/SpeakerChunkTranslations.h"
#include "ui/speakerview/SpeakerMoves.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerSentenceRanges.h"

#include <QApplication>

#include <QMetaObject>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Matches the five members of SpeakerRebuildIdentity. A field added there has to be added here
// too, or a change to it alone would not start a rebuild.
bool isRebuildField(Message::Field field) {
    switch (field) {
    case Message::Field::speakerTurns:
    case Message::Field::speakerSegments:
    case Message::Field::speakerLabelOverrides:
    case Message::Field::timestampedText:
    case Message::Field::text:
        return true;
    default:
        return false;
    }
}

// A range of 5 to 12 becomes {start: 5, end: 12}; no range gives an empty map, so the view has to
// test for the keys.
QVariantMap rangeValue(const std::optional<CharacterRange>& range) {
    if (!range)
        return {};
    return {{u"start"_s, int(range->start)}, {u"end"_s, int(range->end)}};
}

} // namespace

// The initialisers read m_note, not the parameter, which has been moved from by then. This relies
// on m_note being declared before m_seenIdentity and the helpers. The helpers receive a reference
// to a model still under construction.
SpeakerTranscriptViewModel::SpeakerTranscriptViewModel(Services services, std::shared_ptr<Message> note,
                                                       QObject* parent)
    : QAbstractListModel(parent), m_services(services), m_note(std::move(note)),
      m_seenIdentity(SpeakerRebuildIdentity::of(*m_note)),
      m_sentenceEditor(std::make_unique<SpeakerSentenceEditor>(*this, m_note)),
      m_moves(std::make_unique<SpeakerMoves>(*this, m_note)) {
    connect(m_note.get(), &Message::fieldChanged, this,
            [this](Message::Field field) { noteFieldChanged(int(field)); });
    TimerSource& timers = services.timers ? *services.timers : QtTimerSource::shared();
    // Built in the body because it needs the timer source chosen just above. The cast gives null
    // when the application object is not a QApplication, and then the beep is left out.
    m_chipEdits = std::make_unique<SpeakerChipEdits>(SpeakerChipEdits::Services{timers, [] {
                                                         if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                                                             QApplication::beep();
                                                     }},
                                                     *this, m_note);
}

// Defaulted here, where the helper classes are complete; the header only forward-declares them,
// and unique_ptr needs the full type to delete one.
SpeakerTranscriptViewModel::~SpeakerTranscriptViewModel() = default;

// Only a change in whether times can be played is signalled. Swapping one tap handler for another,
// or changing just the follow handler, emits nothing.
void SpeakerTranscriptViewModel::setHost(Host host) {
    const bool couldPlay = canPlay();
    m_host = std::move(host);
    if (couldPlay != canPlay())
        Q_EMIT hostChanged();
}

// A flat list: a valid parent is itself a row and has no children.
int SpeakerTranscriptViewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> SpeakerTranscriptViewModel::roleNames() const {
    return {
        {ChunkIdRole, "chunkId"},
        {BlockIdRole, "blockId"},
        {ChunkIndexRole, "chunkIndex"},
        {IsFirstBlockRole, "isFirstBlock"},
        {IsEditingBlockRole, "isEditingBlock"},
        {TopPaddingRole, "topPadding"},
        {ShowsHeaderRole, "showsHeader"},
        {SpeakerIdRole, "speakerId"},
        {SpeakerNameRole, "speakerName"},
        {SpeakerColorIndexRole, "speakerColorIndex"},
        {IsUncertainRemoteRole, "isUncertainRemote"},
        {StartTimeRole, "startTime"},
        {TimeTextRole, "timeText"},
        {TimeAccessibleNameRole, "timeAccessibleName"},
        {TextRole, "chunkText"},
        {LinksRole, "links"},
        {PlaybackRangeRole, "playbackRange"},
        {TranslationRole, "translation"},
    };
}

QVariant SpeakerTranscriptViewModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SpeakerChunkRow& row = m_rows[index.row()];
    // Same position in both lists. This holds because rebuildRows changes the two together before
    // it lets the view read again.
    const RowView& view = m_rowViews[std::size_t(index.row())];
    switch (role) {
    case ChunkIdRole:
        return row.id();
    case BlockIdRole:
        return row.block.id;
    case ChunkIndexRole:
        return row.chunk.index;
    case IsFirstBlockRole:
        return row.isFirstBlock;
    case IsEditingBlockRole:
        return row.isEditingBlock;
    case TopPaddingRole:
        return row.topPadding();
    case ShowsHeaderRole:
        return row.chunk.index == 0;
    case SpeakerIdRole:
        return row.block.speakerId.value_or(QString());
    case SpeakerNameRole:
        return speakerLabel(row.block.speakerId);
    case SpeakerColorIndexRole:
        return speakerColor(row.block.speakerId, m_ordinals, m_showsMe).viewIndex();
    case IsUncertainRemoteRole:
        // A block without a speaker id compares unequal to the constant, so it is not counted as
        // uncertain remote speech.
        return row.block.speakerId == kUncertainRemoteSpeakerId;
    case StartTimeRole:
        return row.startTime();
    case TimeTextRole:
        return formatClockDuration(row.startTime());
    case TimeAccessibleNameRole:
        return timestampAccessibleName(row.startTime(), formatClockDuration(row.startTime()));
    case TextRole:
        return view.text.text;
    case LinksRole:
        return speakerChunkLinks(view.text);
    case PlaybackRangeRole:
        return rangeValue(view.playing);
    case TranslationRole:
        // Never under a block in edit.
        return m_showsTranslation && !row.isEditingBlock ? m_translationByChunkID.value(row.id()) : QString();
    default:
        return {};
    }
}

void SpeakerTranscriptViewModel::setFontSize(double size) {
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    Q_EMIT fontChanged();
}

void SpeakerTranscriptViewModel::setLineSpacing(double spacing) {
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    Q_EMIT fontChanged();
}

void SpeakerTranscriptViewModel::setCurrentTime(double seconds) {
    if (seconds == m_currentTime)
        return;
    m_currentTime = seconds;
    Q_EMIT playbackChanged();
    // Runs after the signal, so a handler of playbackChanged sees the new time but still the old
    // playing ranges and follow target.
    updatePlayback();
}

void SpeakerTranscriptViewModel::setPlaying(bool playing) {
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT playbackChanged();
    updatePlayback();
}

void SpeakerTranscriptViewModel::setEditingEnabled(bool enabled) {
    if (enabled == m_isEditingEnabled)
        return;
    m_isEditingEnabled = enabled;
    Q_EMIT editingChanged();
    // The flag is already false and announced when the editor is told, so anything this call sets
    // off reads the new state.
    if (!enabled)
        m_sentenceEditor->endForEditingOff();
}

void SpeakerTranscriptViewModel::setAllowsTextEditing(bool allows) {
    if (allows == m_allowsTextEditing)
        return;
    m_allowsTextEditing = allows;
    Q_EMIT editingChanged();
}

void SpeakerTranscriptViewModel::setShowsTranslation(bool shows) {
    if (shows == m_showsTranslation)
        return;
    m_showsTranslation = shows;
    Q_EMIT translationChanged();
    refreshTranslationMap();
}

void SpeakerTranscriptViewModel::setEditsBlocked(bool blocked) {
    if (blocked == m_editsBlocked)
        return;
    m_editsBlocked = blocked;
    Q_EMIT editingChanged();
}

int SpeakerTranscriptViewModel::timeColumnWidth() const {
    return !m_blocks.isEmpty() && m_blocks.last().startTime >= 3600 ? 60 : 44;
}

QList<DiarizationManagerAlignedSegment> SpeakerTranscriptViewModel::allPieces() const {
    QList<DiarizationManagerAlignedSegment> all;
    for (const DiarizationManagerSpeakerBlock& block : m_blocks)
        all.append(block.segments);
    return all;
}

QStringList SpeakerTranscriptViewModel::chipSpeakerIDs() const {
    QStringList ids;
    for (const DiarizationManagerSpeakerBlock& block : m_blocks) {
        // The list itself serves as the duplicate check, which keeps the order of first
        // appearance: blocks by A, B, A give A, B.
        if (block.speakerId && *block.speakerId != kUncertainRemoteSpeakerId && !ids.contains(*block.speakerId))
            ids.append(*block.speakerId);
    }
    return ids;
}

QString SpeakerTranscriptViewModel::playFromTimestampHelp() {
    return TranscriptParagraphTexts::kPlayFromTimestamp.text();
}

std::optional<QString> SpeakerTranscriptViewModel::playingChunkID() const {
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::playingChunkID(m_blocks, m_editingSegmentID, m_currentTime, m_isPlaying);
}

// The id is stored first because rebuildRows reads it to fold the edited block into one row, or to
// unfold it again. Setting the same id again does nothing.
void SpeakerTranscriptViewModel::setEditingSegmentID(std::optional<qint64> segmentId) {
    if (segmentId == m_editingSegmentID)
        return;
    m_editingSegmentID = segmentId;
    Q_EMIT editingChanged();
    rebuildRows();
    updatePlayback();
    // While the editor was open, rebuildBlocks returned early and left m_builtIdentity as it was.
    // A difference from the note now means a change was held back, so it is fetched here. Before
    // the first build there is nothing to compare, and appeared() starts that one.
    if (!m_editingSegmentID && m_builtIdentity && *m_builtIdentity != SpeakerRebuildIdentity::of(*m_note))
        scheduleRebuild();
}

int SpeakerTranscriptViewModel::rowIndex(const QString& chunkId) const {
    return m_rowById.value(chunkId, -1);
}

void SpeakerTranscriptViewModel::playRow(int row) {
    if (row < 0 || row >= count() || !m_host.onSegmentTap)
        return;
    // The start time is read now and passed by value, since the rows may have been replaced by the
    // time the posted action runs.
    tapAfterTurn(m_rows[row].startTime());
}

void SpeakerTranscriptViewModel::activateLink(int row, const QString& address) {
    if (row < 0 || row >= count())
        return;
    const std::optional<qint64> id = speakerSegmentLinkId(address);
    if (!id)
        return;
    // The search covers the row's whole block, not just its chunk, so an address from another
    // chunk of the same block is accepted. An id that has left the block, say after a rebuild,
    // finds nothing and is ignored.
    const QList<DiarizationManagerAlignedSegment>& segments = m_rows[row].block.segments;
    const auto segment = std::find_if(segments.cbegin(), segments.cend(),
                                      [&](const DiarizationManagerAlignedSegment& s) { return s.id == *id; });
    if (segment == segments.cend())
        return;
    if (m_isEditingEnabled) {
        m_sentenceEditor->beginEditing(*id);
        return;
    }
    tapAfterTurn(segment->startTime);
}

void SpeakerTranscriptViewModel::tapAfterTurn(double seconds) {
    afterTurn([this, seconds] {
        // Tested again when the action runs, because setHost may have taken the handler away since
        // the tap.
        if (m_host.onSegmentTap)
            m_host.onSegmentTap(seconds);
    });
}

void SpeakerTranscriptViewModel::appeared() {
    m_isShown = true;
    // The constructor builds no rows, so this is what first fills the list. Coming back to the
    // view also rebuilds from the note as it then is.
    scheduleRebuild();
}

void SpeakerTranscriptViewModel::disappeared() {
    m_isShown = false;
    m_sentenceEditor->endForLeaving();
}

// Each kind of change does the least work it can: names redraw labels, a translation refreshes its
// map, and only the fields the blocks are built from can lead to a rebuild.
void SpeakerTranscriptViewModel::noteFieldChanged(int field) {
    const auto which = Message::Field(field);
    if (which == Message::Field::speakerNames) {
        relabel();
        return;
    }
    if (which == Message::Field::translatedText) {
        refreshTranslationMap();
        return;
    }
    if (!isRebuildField(which))
        return;
    // A field may signal without its value having changed; comparing with the last identity seen
    // stops that from scheduling a rebuild. The seen identity moves on when the rebuild is
    // scheduled, while m_builtIdentity moves on only when it is carried out.
    SpeakerRebuildIdentity identity = SpeakerRebuildIdentity::of(*m_note);
    if (identity == m_seenIdentity)
        return;
    m_seenIdentity = std::move(identity);
    scheduleRebuild();
}

// The identity is captured now and checked when the turn comes: a later
// change of the same turn has scheduled its own check, so only the last one
// rebuilds.
void SpeakerTranscriptViewModel::scheduleRebuild() {
    // If the note goes to state A and then B in one turn, two checks are queued. The first finds B
    // where it captured A and does nothing; the second matches and rebuilds.
    afterTurn([this, captured = SpeakerRebuildIdentity::of(*m_note)] {
        if (SpeakerRebuildIdentity::of(*m_note) == captured)
            rebuildBlocks();
    });
}

void SpeakerTranscriptViewModel::rebuildBlocks() {
    // Must come before m_builtIdentity is set: the old value is how setEditingSegmentID notices,
    // on closing, that a rebuild was skipped.
    if (m_editingSegmentID)
        return;
    const Message& note = *m_note;
    m_builtIdentity = SpeakerRebuildIdentity::of(note);
    const bool hasTimedText = note.timestampedText() && !note.timestampedText()->isEmpty();
    const bool hasTurns = note.speakerTurns() && !note.speakerTurns()->isEmpty();
    // Both the timed text and the turns are needed. With either missing or empty the blocks are
    // cleared, and the steps below then empty the list as well.
    if (!hasTimedText || !hasTurns) {
        m_blocks.clear();
        m_ordinals.clear();
        m_showsMe = false;
    } else {
        const QList<DiarizationManagerAlignedSegment> pieces = m_services.alignment.buildSpeakerBlocks(
            *note.timestampedText(), *note.speakerTurns(), note.speakerSegments(), note.speakerLabelOverrides(),
            note.rawTimestampedTextIfEdited());
        m_blocks = mergeAdjacentSpeakerBlocks(pieces);
        // Long blocks are split only for a note that is not a meeting and has no stored speaker
        // segments; otherwise the merged blocks stay whole, however long.
        if (!note.speakerSegments() && note.sourceType() != MessageSourceType::meeting)
            m_blocks = splitLongBlocks(m_blocks, kSpeakerBlockSplitLimit);
        // Numbers come from the speaker turns rather than from the finished blocks, so moving
        // pieces between speakers by override does not renumber anybody.
        m_ordinals = speakerNumbering(*note.speakerTurns());
        m_showsMe = containsLocalSpeaker(*note.speakerTurns());
    }
    // Has to be ready before rebuildRows, whose signals make the view read the translation role.
    // While translations are hidden the map is left empty, and setShowsTranslation fills it later.
    m_translationByChunkID = m_showsTranslation ? speakerChunkTranslations(m_blocks, note.translatedText(), note.text())
                                                : QHash<QString, QString>();
    rebuildRows();
    updatePlayback();
}

void SpeakerTranscriptViewModel::refreshTranslationMap() {
    QHash<QString, QString> map;
    if (m_showsTranslation)
        map = speakerChunkTranslations(m_blocks, m_note->translatedText(), m_note->text());
    // An equal map sends no signal, so a change that leaves the rows' translations as they were
    // causes no redraw.
    if (map == m_translationByChunkID)
        return;
    m_translationByChunkID = std::move(map);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {TranslationRole});
}

void SpeakerTranscriptViewModel::rebuildRows() {
    QList<SpeakerChunkRow> rows = speakerChunkRows(m_blocks, m_editingSegmentID);
    std::vector<RowView> views;
    views.reserve(std::size_t(rows.size()));
    for (const SpeakerChunkRow& row : rows) {
        // The edited block's only row keeps its first chunk but shows the whole block: with 20
        // pieces the chunk is [0, 8) and the text covers [0, 20).
        const qsizetype end = row.isEditingBlock ? row.block.segments.size() : row.chunk.segmentEnd;
        views.push_back(RowView{speakerChunkText(row.block.segments.mid(row.chunk.segmentBegin,
                                                                        end - row.chunk.segmentBegin)),
                                std::nullopt});
    }
    // The rows that stay at either end (by id, in order) are updated in
    // place and only the stretch between them is removed and inserted, so
    // the list keeps its place after an edit far down a long note: a reset
    // would put the list back at its top.
    const qsizetype shorter = std::min(rows.size(), m_rows.size());
    // Opening an editor in block 2 turns b1-0, b2-0, b2-1, b3-0 into b1-0, b2-0, b3-0. The prefix
    // is 2 and the suffix 1, so one row is removed and none inserted.
    qsizetype prefix = 0;
    while (prefix < shorter && rows[prefix].id() == m_rows[prefix].id())
        ++prefix;
    // Capped at what the prefix left over, so no row is counted at both ends; otherwise the
    // removed or inserted count could fall below zero.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           rows[rows.size() - 1 - suffix].id() == m_rows[m_rows.size() - 1 - suffix].id())
        ++suffix;
    const qsizetype removed = m_rows.size() - prefix - suffix;
    const qsizetype inserted = rows.size() - prefix - suffix;
    // Kept rows carry their playing range over. Without this the view would read an empty range at
    // the signals below and get the real one back only from updatePlayback.
    for (qsizetype r = 0; r < prefix; ++r)
        views[std::size_t(r)].playing = m_rowViews[std::size_t(r)].playing;
    for (qsizetype r = 0; r < suffix; ++r)
        views[std::size_t(rows.size() - 1 - r)].playing = m_rowViews[std::size_t(m_rows.size() - 1 - r)].playing;
    // Both lists and the id map are cut before endRemoveRows, because that call tells the view,
    // which may read rows or look up ids at once.
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), int(prefix), int(prefix + removed - 1));
        m_rows.remove(prefix, removed);
        m_rowViews.erase(m_rowViews.begin() + prefix, m_rowViews.begin() + prefix + removed);
        indexRows();
        endRemoveRows();
    }
    if (inserted > 0)
        beginInsertRows(QModelIndex(), int(prefix), int(prefix + inserted - 1));
    // Done even when nothing is inserted: the row count is then already right, but rows that kept
    // their id may have new content.
    m_rows = std::move(rows);
    m_rowViews = std::move(views);
    indexRows();
    if (inserted > 0)
        endInsertRows();
    // An id says only which block and chunk a row is, not what it holds, so the kept rows are
    // announced as changed in all roles.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1));
    // Last, since count, the time column width and the chip speakers are read again on this signal
    // and must see the finished rows.
    Q_EMIT rowsChanged();
}

void SpeakerTranscriptViewModel::indexRows() {
    m_rowById.clear();
    for (qsizetype r = 0; r < m_rows.size(); ++r)
        m_rowById.insert(m_rows[r].id(), int(r));
}

// The playing pieces of each row, and following of the playing row.
void SpeakerTranscriptViewModel::updatePlayback() {
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        RowView& view = m_rowViews[std::size_t(r)];
        std::optional<CharacterRange> playing = view.text.playingRange(m_currentTime, m_isPlaying);
        // Time moves often but few ranges do, so only rows whose range differs are redrawn.
        if (playing == view.playing)
            continue;
        view.playing = playing;
        Q_EMIT dataChanged(index(int(r)), index(int(r)), {PlaybackRangeRole});
    }
    std::optional<QString> playing = playingChunkID();
    // Follows only when playback enters another chunk. Further ticks within the same chunk do not
    // scroll again, which leaves the reader free to scroll away.
    if (playing != m_lastPlayingChunkID) {
        m_lastPlayingChunkID = playing;
        followPlayingChunk(playing);
    }
}

void SpeakerTranscriptViewModel::followPlayingChunk(const std::optional<QString>& chunkId) {
    // Set at once, also to none, so that a follow already queued for an earlier chunk sees it has
    // been superseded. If playback goes from one chunk to the next within a turn, only the second
    // scrolls.
    m_followTargetChunkID = chunkId;
    if (!chunkId)
        return;
    afterTurn([this, id = *chunkId] {
        if (m_followTargetChunkID != id) {
            logLine(u"Scrolling to speaker chunk: "_s + id + u" (skipped: superseded by "_s +
                    m_followTargetChunkID.value_or(u"nil"_s) + u')');
            return;
        }
        if (!m_host.onFollowChunk) {
            logLine(u"Scrolling to speaker chunk: "_s + id + u" (skipped: no host scroll view)"_s);
            return;
        }
        m_host.onFollowChunk(id);
    });
}

// Names are drawn from the note, so a rename changes the labels alone.
void SpeakerTranscriptViewModel::relabel() {
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {SpeakerNameRole});
}

void SpeakerTranscriptViewModel::afterTurn(std::function<void()> action) {
    // Queued even when called on the GUI thread, so the action runs after the caller has returned,
    // not inside it.
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

QString SpeakerTranscriptViewModel::speakerLabel(const std::optional<QString>& speakerId) const {
    // The numbers date from the last rebuild but the names are read from the note at each call,
    // which is why relabel needs only a signal.
    return speakerDisplayLabel(speakerId, m_ordinals, m_note->speakerNames());
}
