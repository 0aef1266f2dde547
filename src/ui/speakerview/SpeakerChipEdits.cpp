/*
 * Runs the speaker edits offered by the chip bar and the popovers: renaming a speaker, merging one
 * into another and assigning an uncertain remote block. Opening a popover sets one piece of state,
 * and blocked edits clear it. Merges and assignments wait in a PopoverDismissThenAct until their
 * popover has closed, while a plain rename starts at once and closes its popover after the save.
 * Renames and merges call the host's callbacks through SpeakerEditUndo::record, and the resulting
 * undo goes back to the host. The revision counter rises whenever the answers given here may have
 * changed.
 */
#include "ui/speakerview/SpeakerChipEdits.h"

#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "speakers/alignment/SpeakerEditGuard.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "text/ComparisonFolding.h"
#include "text/TextCharacters.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/speakerview/SpeakerChipEditTexts.h"
#include "ui/speakerview/SpeakerMoves.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QCoro/QCoroTask>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lets the merge callback, which returns the host's task and is no coroutine itself, answer false
// when the host has neither callback.
QCoro::Task<bool> nothingSaved() {
    co_return false;
}

constexpr QStringView kChipEditLogTag = u"SpeakerEdit";

QString chipEditTrimmed(const QString& text) {
    return trimmedWhitespace(text).toString();
}

} // namespace

SpeakerChipEdits::SpeakerChipEdits(Services services, SpeakerTranscriptViewModel& view, std::shared_ptr<Message> note,
                                   QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_view(view), m_note(std::move(note)),
      m_renameMerge(m_services.timers), m_othersAssignment(m_services.timers) {
    // Labels, colours and permissions are computed on request from the view and the note, so each
    // source they depend on has to raise the revision.
    connect(&m_view, &SpeakerTranscriptViewModel::rowsChanged, this, &SpeakerChipEdits::bump);
    connect(&m_view, &SpeakerTranscriptViewModel::editingChanged, this, &SpeakerChipEdits::editsBlockedChanged);
    connect(m_note.get(), &Message::fieldChanged, this, [this](Message::Field field) {
        if (field == Message::Field::speakerNames || field == Message::Field::speakerTurns)
            bump();
    });
    // A name tag pressed in the rows opens its rename; an uncertain remote
    // block's button its assignment.
    connect(&m_view, &SpeakerTranscriptViewModel::speakerNameActivated, this, &SpeakerChipEdits::beginBlockRename);
    connect(&m_view, &SpeakerTranscriptViewModel::uncertainRemoteBlockActivated, this,
            &SpeakerChipEdits::beginUncertainAssignment);
}

SpeakerChipEdits::~SpeakerChipEdits() = default;

void SpeakerChipEdits::setHost(Host host) {
    m_host = std::move(host);
    // Which callbacks the host sets decides what is offered, so renaming, merging and assigning
    // have to be asked about again.
    bump();
}

void SpeakerChipEdits::bump() {
    ++m_revision;
    Q_EMIT revisionChanged();
}

// Blocked edits close an open popover without saving.
void SpeakerChipEdits::editsBlockedChanged() {
    if (m_view.editsBlocked()) {
        setRenameState(std::nullopt, std::nullopt);
        setAssigning(std::nullopt);
    }
    bump();
}

QString SpeakerChipEdits::noteIdText() const {
    return StoredJson::uuidText(m_note->id());
}

bool SpeakerChipEdits::canRename() const {
    return m_host.onRename && !m_view.editsBlocked();
}

QString SpeakerChipEdits::highlightedSpeakerID() const {
    // A chip's rename names its speaker directly, while a block's rename looks the speaker up in
    // the current blocks. If that block is gone after a rebuild, the result is empty and nothing
    // is highlighted.
    if (m_renamingChipSpeakerID)
        return *m_renamingChipSpeakerID;
    if (m_renamingBlockID) {
        if (const DiarizationManagerSpeakerBlock* block = blockById(*m_renamingBlockID))
            return block->speakerId.value_or(QString());
    }
    return QString();
}

void SpeakerChipEdits::setRenameBuffer(const QString& text) {
    if (text == m_renameBuffer)
        return;
    m_renameBuffer = text;
    Q_EMIT renameBufferChanged();
}

QString SpeakerChipEdits::renameHelp() {
    return SpeakerChipEditTexts::kRenameHelp.text();
}
QString SpeakerChipEdits::othersHelp() {
    return SpeakerChipEditTexts::kOthersHelp.text();
}
QString SpeakerChipEdits::renameTitle() {
    return SpeakerChipEditTexts::kRenameTitle.text();
}
QString SpeakerChipEdits::mergeHeading() {
    return SpeakerChipEditTexts::kMergeSamePerson.text();
}
QString SpeakerChipEdits::moveBlockText() {
    return SpeakerChipEditTexts::kMoveBlock.text();
}
QString SpeakerChipEdits::cancelTitle() {
    return SpeakerChipEditTexts::kCancel.text();
}
QString SpeakerChipEdits::saveTitle() {
    return SpeakerChipEditTexts::kSave.text();
}

QString SpeakerChipEdits::speakerLabel(const QString& speakerId) const {
    // An empty id stands for no speaker and becomes nullopt; the other label and colour lookups do
    // the same.
    return speakerDisplayLabel(speakerId.isEmpty() ? std::nullopt : std::optional(speakerId), m_view.ordinals(),
                               m_note->speakerNames());
}

QString SpeakerChipEdits::defaultLabel(const QString& speakerId) const {
    // Passing no names leaves out the stored ones, so this gives the label the speaker has without
    // a rename.
    return speakerDisplayLabel(speakerId.isEmpty() ? std::nullopt : std::optional(speakerId), m_view.ordinals(),
                               std::nullopt);
}

int SpeakerChipEdits::speakerColorIndex(const QString& speakerId) const {
    return speakerColor(speakerId.isEmpty() ? std::nullopt : std::optional(speakerId), m_view.ordinals(),
                        m_view.showsMe())
        .viewIndex();
}

// The pointer leads into the view's own list and holds only until the blocks are rebuilt. Use it
// at once, and copy what has to outlast a wait.
const DiarizationManagerSpeakerBlock* SpeakerChipEdits::blockById(qint64 blockId) const {
    const QList<DiarizationManagerSpeakerBlock>& blocks = m_view.blocks();
    const auto found = std::find_if(blocks.cbegin(), blocks.cend(),
                                    [&](const DiarizationManagerSpeakerBlock& block) { return block.id == blockId; });
    return found == blocks.cend() ? nullptr : &*found;
}

// Chip and block change together under one signal, so moving from one popover to another never
// shows both as open. Callers pass at most one of them.
void SpeakerChipEdits::setRenameState(std::optional<QString> chip, std::optional<qint64> block) {
    if (chip == m_renamingChipSpeakerID && block == m_renamingBlockID)
        return;
    m_renamingChipSpeakerID = std::move(chip);
    m_renamingBlockID = block;
    Q_EMIT renameChanged();
}

void SpeakerChipEdits::closeRenamePopovers() {
    setRenameState(std::nullopt, std::nullopt);
}

// --- Rename --------------------------------------------------------------------------------

void SpeakerChipEdits::beginChipRename(const QString& speakerId) {
    if (!canRename() || speakerId.isEmpty())
        return;
    // The stored name, not the label: a speaker without one starts empty,
    // over its default label as the placeholder.
    setRenameBuffer(m_note->speakerNames().value_or(QMap<QString, QString>()).value(speakerId));
    // The buffer is filled first, so the popover opens with its text already in place.
    setRenameState(speakerId, std::nullopt);
}

void SpeakerChipEdits::beginBlockRename(qint64 blockId) {
    const DiarizationManagerSpeakerBlock* block = blockById(blockId);
    // A block without a speaker, or with the uncertain remote one, has no single person to name.
    if (!block || !block->speakerId || *block->speakerId == kUncertainRemoteSpeakerId || !canRename())
        return;
    setRenameBuffer(m_note->speakerNames().value_or(QMap<QString, QString>()).value(*block->speakerId));
    setRenameState(std::nullopt, blockId);
}

void SpeakerChipEdits::cancelRename() {
    closeRenamePopovers();
}

// Saves the typed name, or merges when that name already belongs to another speaker. An empty text
// skips the search for a match and reaches the host as an empty name. The popover stays open when
// a merge is refused, a text edit cannot be ended or the save fails.
void SpeakerChipEdits::commitRename(const QString& speakerId) {
    if (m_renameMerge.isPending())
        return;
    if (!canRename()) {
        logLine(kChipEditLogTag, u"Rename not available for message "_s + noteIdText() + u" (edits blocked)"_s);
        closeRenamePopovers();
        return;
    }
    const QString typed = chipEditTrimmed(m_renameBuffer);
    // Kept apart from an empty name: a speaker with no stored name who is given their own default
    // label still has it saved, since there is nothing stored to equal it.
    const std::optional<QString> stored = m_note->speakerNames() && m_note->speakerNames()->contains(speakerId)
                                              ? std::optional(m_note->speakerNames()->value(speakerId))
                                              : std::nullopt;

    // A typed name that is another speaker's label says both are one person.
    std::optional<QString> target;
    if (!typed.isEmpty()) {
        const QString folded = foldedForComparison(typed);
        // The first match wins. With A labelled "Anna", typing " Anna " for B is trimmed to "Anna"
        // and makes A the target. Labels are compared rather than stored names, so typing an
        // unnamed speaker's default label matches too.
        for (const QString& candidate : speakerCandidates(m_note->speakerTurns())) {
            if (candidate == speakerId || candidate == kUncertainRemoteSpeakerId)
                continue;
            if (foldedForComparison(chipEditTrimmed(speakerLabel(candidate))) == folded) {
                target = candidate;
                break;
            }
        }
    }
    const bool mayMerge = canMergeSpeaker(speakerId);

    // Comes before the merge on purpose: if A and B are both stored as "Anna", saving B unchanged
    // finds A as target but must only close the popover, not merge them.
    if (stored && !typed.isEmpty() && typed == chipEditTrimmed(*stored)) {
        closeRenamePopovers();
        return;
    }
    if (target) {
        if (!mayMerge) {
            logLine(kChipEditLogTag, u"Rename to another speaker's name refused for message "_s + noteIdText() +
                                         u" (merge not available: shared key)"_s);
            if (m_services.beep)
                m_services.beep();
            return;
        }
        // With no pieces to move, the typed name is saved as a plain rename below. Each other
        // result ends here: the merge is scheduled, another one waits, or a text edit is still
        // open.
        if (requestSpeakerMerge(speakerId, *target) != MergeRequest::nothingToMerge)
            return;
    }

    // Left to run: the rename's save never throws, and the view may go meanwhile.
    renameOnceSaved(this, SpeakerEditUndo::record(m_note, SpeakerEditUndo::Kind::Case::renamed, speakerId,
                                                  m_view.ordinals(), [onRename = m_host.onRename, speakerId, typed] {
                                                      // Works on captured copies of the callback, id and
                                                      // text, so neither a new host nor the end of this
                                                      // object affects a save under way.
                                                      return onRename(speakerId, typed);
                                                  }));
}

QCoro::Task<> SpeakerChipEdits::renameOnceSaved(QPointer<SpeakerChipEdits> self,
                                                QCoro::Task<SpeakerEditUndo::Recording> recording) {
    // This object may be destroyed during the wait, so it is reached through the QPointer and
    // checked before use.
    const SpeakerEditUndo::Recording recorded = co_await std::move(recording);
    if (!self)
        co_return;
    // The popover stays open with the typed text, so the save can be tried again.
    if (!recorded.applied) {
        logLine(kChipEditLogTag, u"Could not persist speaker name for message "_s + self->noteIdText());
        co_return;
    }
    self->handOn(recorded.undo);
    self->closeRenamePopovers();
}

void SpeakerChipEdits::handOn(const std::optional<SpeakerEditUndo>& undo) {
    // Both the undo and the host's listener are optional; without either, the edit stands and no
    // undo is offered.
    if (undo && m_host.onSpeakerEditUndoable)
        m_host.onSpeakerEditUndoable(*undo);
}

// --- Merge ---------------------------------------------------------------------------------

QList<DiarizationManagerAlignedSegment> SpeakerChipEdits::segmentsOfSpeaker(const QString& speakerId) const {
    QList<DiarizationManagerAlignedSegment> pieces;
    for (const DiarizationManagerSpeakerBlock& block : m_view.blocks()) {
        // A block without a speaker matches no id, not even an empty one, because an empty
        // optional never equals a string.
        if (block.speakerId == speakerId)
            pieces.append(block.segments);
    }
    return pieces;
}

bool SpeakerChipEdits::canMoveSegments(const QList<DiarizationManagerAlignedSegment>& pieces) const {
    if (!m_host.onRelabel || m_view.editsBlocked())
        return false;
    // The pieces may come from an earlier state of the rows, so they are held against the ones the
    // view has now.
    return alignmentStillMatches(pieces, m_view.allPieces());
}

// A host that merges by id only needs edits to be unblocked. Otherwise the merge is a relabel of
// pieces, which have to match the current alignment. A speaker without pieces still passes if
// relabelling exists, and requestSpeakerMerge then answers nothingToMerge.
bool SpeakerChipEdits::canMergeSpeaker(const QString& speakerId) const {
    if (m_host.onMergeSpeaker)
        return !m_view.editsBlocked();
    const QList<DiarizationManagerAlignedSegment> pieces = segmentsOfSpeaker(speakerId);
    if (!pieces.isEmpty())
        return canMoveSegments(pieces);
    return m_host.onRelabel && !m_view.editsBlocked();
}

QStringList SpeakerChipEdits::mergeCandidates(const QString& speakerId) const {
    // The local user is never offered for merging here, neither as the speaker to merge nor as the
    // target.
    if (speakerId == kLocalUserSpeakerId)
        return {};
    QStringList ids = m_view.chipSpeakerIDs();
    ids.removeIf([&](const QString& id) {
        return id == speakerId || id == kUncertainRemoteSpeakerId || id == kLocalUserSpeakerId;
    });
    return ids;
}

void SpeakerChipEdits::chooseMergeTarget(const QString& speakerId, const QString& targetId) {
    if (!canMergeSpeaker(speakerId) || targetId == speakerId)
        return;
    // A scheduled merge has already closed the popover. When busy or when a text edit is still
    // open, it stays as it is.
    if (requestSpeakerMerge(speakerId, targetId) == MergeRequest::nothingToMerge)
        closeRenamePopovers();
}

bool SpeakerChipEdits::endOpenTextEdit() {
    return m_view.sentenceEditor()->closeBeforeSpeakerEdit();
}

SpeakerChipEdits::MergeRequest SpeakerChipEdits::requestSpeakerMerge(const QString& speakerId,
                                                                     const QString& targetId) {
    // Checked first, so a second pick neither ends a text edit nor replaces the waiting merge,
    // which schedule() would drop.
    if (m_renameMerge.isPending())
        return MergeRequest::busy;
    if (!endOpenTextEdit())
        return MergeRequest::editStillOpen;
    if (segmentsOfSpeaker(speakerId).isEmpty())
        return MergeRequest::nothingToMerge;
    // Scheduled before the popover is told to close, because a close reported at once runs
    // whatever is waiting. In the reverse order it would find nothing, and the merge would sit
    // until the fallback 350 ms later.
    m_renameMerge.schedule([self = QPointer<SpeakerChipEdits>(this), speakerId, targetId] {
        // Left to run: the merge's save never throws, and the view may go meanwhile.
        if (self)
            self->performSpeakerMerge(speakerId, targetId);
    });
    closeRenamePopovers();
    return MergeRequest::scheduled;
}

QCoro::Task<SpeakerChipEdits::MergeOutcome> SpeakerChipEdits::performSpeakerMerge(const QString& speakerId,
                                                                                  const QString& targetId) {
    // The coroutine takes both ids by value. The scheduled action that owns the originals is
    // destroyed once it returns, which can be well before the save ends.
    return mergeOnceSaved(this, speakerId, targetId);
}

QCoro::Task<SpeakerChipEdits::MergeOutcome> SpeakerChipEdits::mergeOnceSaved(QPointer<SpeakerChipEdits> self,
                                                                             QString speakerId, QString targetId) {
    using Case = MergeOutcome::Case;
    // Time has passed since the pick, so the text edit is ended again and the pieces are collected
    // afresh rather than carried over. Up to the first co_await this runs directly within the
    // caller, which has just checked that the object exists.
    if (!self->endOpenTextEdit())
        co_return MergeOutcome{Case::editStillOpen};
    const QList<DiarizationManagerAlignedSegment> pieces = self->segmentsOfSpeaker(speakerId);
    if (pieces.isEmpty())
        co_return MergeOutcome{Case::nothingToMerge};
    // The undo is recorded under the target, the speaker who remains. The host is captured by
    // value so its callbacks outlive this object, and a merge by id is preferred over relabelling
    // the pieces.
    QCoro::Task<SpeakerEditUndo::Recording> recording = SpeakerEditUndo::record(
        self->m_note, SpeakerEditUndo::Kind::Case::merged, targetId, self->m_view.ordinals(),
        [host = self->m_host, speakerId, targetId, pieces]() -> QCoro::Task<bool> {
            if (host.onMergeSpeaker)
                return host.onMergeSpeaker(speakerId, targetId);
            if (host.onRelabel)
                return host.onRelabel(pieces, targetId);
            return nothingSaved();
        });
    const SpeakerEditUndo::Recording recorded = co_await std::move(recording);
    // With the view gone, the outcome still tells whether the save worked, but no undo is handed
    // on and no rows are rebuilt.
    if (!self)
        co_return MergeOutcome{recorded.applied ? Case::merged : Case::persistFailed, int(pieces.size())};
    if (!recorded.applied) {
        logLine(kChipEditLogTag, u"Could not persist merge of "_s + speakerId + u" into "_s + targetId +
                                     u" for message "_s + self->noteIdText());
        co_return MergeOutcome{Case::persistFailed};
    }
    logLine(kChipEditLogTag, u"Merged "_s + QString::number(pieces.size()) + u" segments of "_s + speakerId +
                                 u" into "_s + targetId + u" for message "_s + self->noteIdText());
    self->handOn(recorded.undo);
    self->m_view.rebuildBlocks();
    co_return MergeOutcome{Case::merged, int(pieces.size())};
}

// --- Uncertain remote speech ---------------------------------------------------------------

QStringList SpeakerChipEdits::assignableSpeakerIDs() const {
    // Taken from the note's turns rather than the chips, and unlike in mergeCandidates the local
    // user is not filtered out.
    QStringList ids = speakerCandidates(m_note->speakerTurns());
    ids.removeAll(kUncertainRemoteSpeakerId.toString());
    return ids;
}

bool SpeakerChipEdits::showsAssignButton(qint64 blockId) const {
    const DiarizationManagerSpeakerBlock* block = blockById(blockId);
    // Blocked edits do not hide the button; they only make canAssignBlock false, so it can stay
    // visible but disabled.
    return block && block->speakerId == kUncertainRemoteSpeakerId && m_host.onRelabel &&
           !assignableSpeakerIDs().isEmpty();
}

bool SpeakerChipEdits::canAssignBlock(qint64 blockId) const {
    const DiarizationManagerSpeakerBlock* block = blockById(blockId);
    return block && showsAssignButton(blockId) && canMoveSegments(block->segments);
}

QString SpeakerChipEdits::blockHeaderAccessibleName(qint64 blockId) const {
    const DiarizationManagerSpeakerBlock* block = blockById(blockId);
    if (!block)
        return QString();
    return accessibilityLabelWithTimestamp(speakerLabel(block->speakerId.value_or(QString())), block->startTime);
}

void SpeakerChipEdits::setAssigning(std::optional<qint64> blockId) {
    if (blockId == m_assigningOthersBlockID)
        return;
    m_assigningOthersBlockID = blockId;
    Q_EMIT assignmentChanged();
}

void SpeakerChipEdits::beginUncertainAssignment(qint64 blockId) {
    // Reached straight from a signal of the rows, so the permission is checked here and not left
    // to the button.
    if (canAssignBlock(blockId))
        setAssigning(blockId);
}

void SpeakerChipEdits::dismissAssignment() {
    setAssigning(std::nullopt);
}

void SpeakerChipEdits::assignUncertainBlock(qint64 blockId, const QString& targetId) {
    if (m_othersAssignment.isPending())
        return;
    const DiarizationManagerSpeakerBlock* block = blockById(blockId);
    // The rows can have changed while the popover was open, so block and alignment are checked
    // again at the pick.
    if (!block || !canMoveSegments(block->segments))
        return;
    // The pieces as they were when the row was picked.
    m_othersAssignment.schedule([self = QPointer<SpeakerChipEdits>(this), pieces = block->segments, targetId] {
        if (self)
            self->m_view.speakerMoves()->moveSegmentsToSpeaker(pieces, targetId);
    });
    // Closed only after scheduling, for the same reason as in a merge.
    setAssigning(std::nullopt);
}
