/*
 * Offers the speakers a block or sentence can move to and carries out the pick. Menu picks are
 * queued, turned into the pieces they stand for when they run, and led into one move method that
 * checks them, ends an open sentence editor, finds the pieces again and runs the host's relabel
 * callback through the undo recorder. Once the save has answered, a detached coroutine hands on
 * the undo record and rebuilds the view. A revision counter tells the menus when to ask again.
 */
#include "ui/speakerview/SpeakerMoves.h"

#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "speakers/alignment/SpeakerEditGuard.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "ui/speakerview/SpeakerEditTexts.h"
#include "ui/speakerview/SpeakerEditUndo.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QHash>
#include <QMetaObject>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QStringList speakerCandidates(const std::optional<QList<SpeakerTurn>>& turns) {
    if (!turns)
        return {};
    QList<SpeakerTurn> sorted = *turns;
    // Sorts a copy, and stably, so turns with equal start times keep their order in the note.
    // Turns of B at 5, A at 0 and B at 9 give A, B.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpeakerTurn& a, const SpeakerTurn& b) { return a.startTime < b.startTime; });
    QStringList ids;
    for (const SpeakerTurn& turn : sorted) {
        if (!ids.contains(turn.speakerId))
            ids.append(turn.speakerId);
    }
    return ids;
}

std::optional<QList<DiarizationManagerAlignedSegment>>
resolveMovedSegments(const QList<DiarizationManagerAlignedSegment>& moved,
                     const QList<DiarizationManagerAlignedSegment>& rebuilt) {
    // Pieces are matched by projection key, not by id, and a key can cover several pieces.
    QHash<QString, QList<DiarizationManagerAlignedSegment>> groups;
    for (const DiarizationManagerAlignedSegment& piece : rebuilt)
        groups[piece.projectionKey].append(piece);
    QHash<QString, qsizetype> movedCounts;
    for (const DiarizationManagerAlignedSegment& piece : moved)
        ++movedCounts[piece.projectionKey];
    QList<DiarizationManagerAlignedSegment> resolved;
    QStringList taken;
    for (const DiarizationManagerAlignedSegment& piece : moved) {
        const auto group = groups.constFind(piece.projectionKey);
        // The counts must agree for each key. If two moved pieces share a key that now covers
        // three rebuilt ones, the whole move is given up, since moving the group would take along
        // a piece the user did not pick.
        if (group == groups.cend() || group->size() != movedCounts.value(piece.projectionKey))
            return std::nullopt;
        // The whole group went in when its key first came up, so later pieces with that key add
        // nothing. Moved keys k1, k1, k2 yield the two pieces of k1 and the one of k2, each once.
        if (taken.contains(piece.projectionKey))
            continue;
        taken.append(piece.projectionKey);
        resolved.append(*group);
    }
    return resolved;
}

std::optional<QString> neighbourSpeakerID(const QList<DiarizationManagerSpeakerBlock>& blocks, qint64 blockId,
                                          int offset) {
    const auto at = std::find_if(blocks.cbegin(), blocks.cend(),
                                 [blockId](const DiarizationManagerSpeakerBlock& b) { return b.id == blockId; });
    if (at == blocks.cend())
        return std::nullopt;
    // The first block with offset -1 gives position -1, and the last with offset 1 gives the
    // list's size; both mean no neighbour.
    const qsizetype position = (at - blocks.cbegin()) + offset;
    if (position < 0 || position >= blocks.size())
        return std::nullopt;
    const std::optional<QString>& neighbour = blocks[position].speakerId;
    // A neighbour without a speaker gives no merge target. A block that has no speaker itself can
    // still merge into a neighbour that has one.
    if (!neighbour || neighbour == at->speakerId)
        return std::nullopt;
    return neighbour;
}

SpeakerMoves::SpeakerMoves(SpeakerTranscriptViewModel& view, std::shared_ptr<Message> note, QObject* parent)
    : QObject(parent), m_view(view), m_note(std::move(note)) {
    // The menus draw on the rows, the open sentence and the note's turns and names, so a change to
    // any of these moves the revision.
    connect(&m_view, &SpeakerTranscriptViewModel::rowsChanged, this, &SpeakerMoves::bump);
    connect(&m_view, &SpeakerTranscriptViewModel::editingChanged, this, &SpeakerMoves::bump);
    connect(m_note.get(), &Message::fieldChanged, this, [this](Message::Field field) {
        if (field == Message::Field::speakerNames || field == Message::Field::speakerTurns)
            bump();
    });
}

SpeakerMoves::~SpeakerMoves() = default;

void SpeakerMoves::setHost(Host host) {
    m_host = std::move(host);
    // Whether a move is possible depends on the host's relabel callback, so a new host changes
    // what the menus offer.
    bump();
}

void SpeakerMoves::bump() {
    // QML does not re-evaluate a binding because an invokable's result changed; a binding that
    // also reads the revision is run again when this signal comes.
    ++m_revision;
    Q_EMIT changed();
}

QString SpeakerMoves::moreActionsTitle() { return SpeakerEditTexts::kMoreActions.text(); }
QString SpeakerMoves::moveBlockTitle() { return SpeakerEditTexts::kMoveBlock.text(); }
QString SpeakerMoves::mergePreviousTitle() { return SpeakerEditTexts::kMergePrevious.text(); }
QString SpeakerMoves::mergeNextTitle() { return SpeakerEditTexts::kMergeNext.text(); }
QString SpeakerMoves::moveSentenceTitle() { return SpeakerEditTexts::kMoveSentence.text(); }

QList<DiarizationManagerAlignedSegment> SpeakerMoves::blockPieces(qint64 blockId) const {
    for (const DiarizationManagerSpeakerBlock& block : m_view.blocks()) {
        if (block.id == blockId)
            return block.segments;
    }
    return {};
}

// Returns one piece, or an empty list when no sentence is open or its id is not among the current
// blocks.
QList<DiarizationManagerAlignedSegment> SpeakerMoves::openPiece() const {
    const std::optional<qint64>& open = m_view.sentenceEditor()->editingSegmentID();
    if (!open)
        return {};
    for (const DiarizationManagerSpeakerBlock& block : m_view.blocks()) {
        for (const DiarizationManagerAlignedSegment& piece : block.segments) {
            if (piece.id == *open)
                return {piece};
        }
    }
    return {};
}

bool SpeakerMoves::canMoveSegments(const QList<DiarizationManagerAlignedSegment>& pieces) const {
    // Without a relabel callback nothing could carry out the move, so it is not offered at all.
    if (!m_host.onRelabel || m_view.editsBlocked())
        return false;
    return alignmentStillMatches(pieces, m_view.allPieces());
}

QList<SpeakerMoveMenuItem> SpeakerMoves::moveMenuItems(const QList<DiarizationManagerAlignedSegment>& pieces) const {
    QList<SpeakerMoveMenuItem> items;
    for (const QString& id : speakerCandidates(m_note->speakerTurns())) {
        // all_of is true for an empty list, which would tick every speaker when there is nothing
        // to move; hence the check for emptiness first.
        const bool held = !pieces.isEmpty() && std::all_of(pieces.cbegin(), pieces.cend(), [&id](const auto& piece) {
            return piece.speakerId == id;
        });
        items.append({id, speakerDisplayLabel(id, m_view.ordinals(), m_note->speakerNames()), held});
    }
    return items;
}

QVariantList SpeakerMoves::menuValue(const QList<DiarizationManagerAlignedSegment>& pieces) const {
    QVariantList value;
    for (const SpeakerMoveMenuItem& item : moveMenuItems(pieces)) {
        value.append(QVariantMap{
            {u"speakerId"_s, item.speakerId}, {u"title"_s, item.title}, {u"isChecked"_s, item.isChecked}});
    }
    return value;
}

bool SpeakerMoves::canMoveBlock(int blockId) const { return canMoveSegments(blockPieces(blockId)); }

QVariantList SpeakerMoves::blockMoveItems(int blockId) const { return menuValue(blockPieces(blockId)); }

QString SpeakerMoves::neighbourSpeaker(int blockId, int offset) const {
    return neighbourSpeakerID(m_view.blocks(), blockId, offset).value_or(QString());
}

void SpeakerMoves::moveBlock(int blockId, const QString& speakerId) {
    moveSegmentsToSpeaker(blockPieces(blockId), speakerId);
}

void SpeakerMoves::mergeWithNeighbour(int blockId, int offset) {
    // The neighbour is looked up when the merge runs, not when the menu opened. If the block has
    // gone or the neighbour now has the same speaker, nothing happens.
    const std::optional<QString> neighbour = neighbourSpeakerID(m_view.blocks(), blockId, offset);
    if (neighbour)
        moveSegmentsToSpeaker(blockPieces(blockId), *neighbour);
}

bool SpeakerMoves::canMoveSentence() const { return canMoveSegments(openPiece()); }

QVariantList SpeakerMoves::sentenceMoveItems() const { return menuValue(openPiece()); }

void SpeakerMoves::moveSentence(const QString& speakerId) { moveSegmentsToSpeaker(openPiece(), speakerId); }

void SpeakerMoves::pickBlockMove(int blockId, const QString& speakerId) {
    // The speaker id is captured by value because the caller's reference may be gone when the
    // queued call runs. With this object as context, Qt drops the call if the object is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, blockId, speakerId] { moveBlock(blockId, speakerId); },
                              Qt::QueuedConnection);
}

void SpeakerMoves::pickMerge(int blockId, int offset) {
    QMetaObject::invokeMethod(this, [this, blockId, offset] { mergeWithNeighbour(blockId, offset); },
                              Qt::QueuedConnection);
}

void SpeakerMoves::pickSentenceMove(const QString& speakerId) {
    QMetaObject::invokeMethod(this, [this, speakerId] { moveSentence(speakerId); }, Qt::QueuedConnection);
}

void SpeakerMoves::logForNote(const QString& prefix) const {
    logLine(u"SpeakerEdit"_s, prefix + StoredJson::uuidText(m_note->id()));
}

void SpeakerMoves::moveSegmentsToSpeaker(QList<DiarizationManagerAlignedSegment> pieces,
                                         const QString& targetSpeakerId) {
    // The menu was built earlier: blocks, the note and the blocking may
    // have changed since.
    if (!canMoveSegments(pieces)) {
        logLine(u"SpeakerEdit"_s, u"Speaker move not available for message "_s + StoredJson::uuidText(m_note->id()) +
                                      u" (edits blocked or shared key)"_s);
        return;
    }
    // Ending the editor can save its draft and rebuild the blocks, so the pieces passed in may
    // describe the old text afterwards. A draft that could not be saved keeps the editor open and
    // stops the move here, before any speaker label changes.
    SpeakerSentenceEditor& editor = *m_view.sentenceEditor();
    if (editor.isOpen()) {
        if (!editor.closeBeforeSpeakerEdit()) {
            logForNote(u"Draft still open; speaker move not applied for message "_s);
            return;
        }
        // Looks the pieces up again in the current blocks by key, and gives up rather than move a
        // different set.
        std::optional<QList<DiarizationManagerAlignedSegment>> resolved = resolveMovedSegments(pieces, m_view.allPieces());
        if (!resolved) {
            logForNote(u"Segments changed while saving the draft; speaker move not applied for message "_s);
            return;
        }
        pieces = std::move(*resolved);
    }
    // Checked again although the first check covered it: ending the editor runs host callbacks and
    // emits signals in between.
    if (!m_host.onRelabel) {
        logForNote(u"Could not persist speaker label correction for message "_s);
        return;
    }
    // Left to run: the move's save never throws, and the view may go meanwhile.
    moveOnceSaved(this, SpeakerEditUndo::record(m_note, SpeakerEditUndo::Kind::Case::moved, targetSpeakerId,
                                                m_view.ordinals(),
                                                [relabel = m_host.onRelabel, pieces, targetSpeakerId] {
                                                    // All captures are copies. The recorder holds this
                                                    // callable until the save has answered, so the
                                                    // references passed here stay valid even if the
                                                    // moves object is gone by then.
                                                    return relabel(pieces, targetSpeakerId);
                                                }));
}

// Static, with a guarded pointer, because the coroutine can outlive the object: no member may be
// touched after the await until the pointer has been tested.
QCoro::Task<> SpeakerMoves::moveOnceSaved(QPointer<SpeakerMoves> self,
                                          QCoro::Task<SpeakerEditUndo::Recording> recording) {
    const SpeakerEditUndo::Recording recorded = co_await std::move(recording);
    if (!self)
        co_return;
    if (!recorded.applied) {
        self->logForNote(u"Could not persist speaker label correction for message "_s);
        co_return;
    }
    // A move that was saved without changing names or overrides has no record, and the host is not
    // told of an undo.
    if (recorded.undo && self->m_host.onSpeakerEditUndoable)
        self->m_host.onSpeakerEditUndoable(*recorded.undo);
    // The editor goes before the rebuild, so the new rows are built with no sentence marked as in
    // edit.
    self->m_view.sentenceEditor()->closeEditor();
    self->m_view.rebuildBlocks();
}
