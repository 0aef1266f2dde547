/*
 * Edits one sentence of the speaker view in place, or opens it without text editing so that it can
 * be moved. Opening locates the sentence in both the note text and the timed text and remembers
 * the two ranges with their contents; committing checks that both still read the same before the
 * host gets the new text. When a save is refused or fails, the occasion (save, leave or flush)
 * decides what becomes of the draft. While text is being edited, a callback registered with the
 * shared flusher can commit it from outside.
 */
#include "ui/speakerview/SpeakerSentenceEditor.h"

#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "ui/speakerview/SpeakerEditTexts.h"
#include "ui/speakerview/SpeakerSentenceRanges.h"
#include "ui/speakerview/SpeakerTranscriptBlocks.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kSpeakerEditTag = u"SpeakerEdit";

QString flushKey() { return QString::fromUtf16(SpeakerSentenceEditor::kFlushKey); }

} // namespace

SpeakerSentenceEditor::SpeakerSentenceEditor(SpeakerTranscriptViewModel& view, std::shared_ptr<Message> note,
                                             QObject* parent)
    : QObject(parent), m_view(view), m_note(std::move(note)) {}

SpeakerSentenceEditor::~SpeakerSentenceEditor() {
    // The key is one constant shared by all editors, so an editor that is not open leaves the
    // registration alone here.
    if (isOpen())
        InFlightEditFlusher::shared().remove(flushKey());
}

// The services hold references, so the host is taken field by field.
void SpeakerSentenceEditor::setHost(const Host& host) {
    m_host.onBeginEdit = host.onBeginEdit;
    m_host.onEdit = host.onEdit;
    // Emptied and then built anew by emplace, because a struct with reference members can be
    // copy-constructed but not assigned.
    m_host.refusedSave.reset();
    if (host.refusedSave)
        m_host.refusedSave.emplace(*host.refusedSave);
}

QString SpeakerSentenceEditor::noteIdText() const { return StoredJson::uuidText(m_note->id()); }

QString SpeakerSentenceEditor::finishTitle() const {
    return m_view.allowsTextEditing() ? SpeakerEditTexts::kSave.text() : SpeakerEditTexts::kDone.text();
}

QString SpeakerSentenceEditor::cancelTitle() { return SpeakerEditTexts::kCancel.text(); }

void SpeakerSentenceEditor::setEditBuffer(const QString& text) {
    // An unchanged text returns without a signal, which also ends the echo when a bound field
    // writes back what it was just given.
    if (!isOpen() || text == m_editBuffer)
        return;
    m_editBuffer = text;
    // Each change hands the flusher the new draft together with the original text. A sentence
    // opened without text editing has no draft to keep.
    if (m_isTextEditing)
        ReplacedTextDraft::keepForForcedExit(InFlightEditFlusher::shared(), flushKey(),
                                             {m_note->id(), OpenEditKind::speakerSegmentEdit, m_editBuffer},
                                             m_originalText);
    Q_EMIT editBufferChanged();
}

void SpeakerSentenceEditor::beginEditing(qint64 segmentId) {
    // One sentence is open at a time: a second request is ignored until the first has been closed.
    if (!m_view.isEditingEnabled() || isOpen())
        return;
    // The host can veto the edit; without a callback it goes ahead.
    if (m_host.onBeginEdit && !m_host.onBeginEdit())
        return;
    // The click was on the rows as they were drawn; the note may have moved
    // on since, so the pieces and their places are taken afresh.
    m_view.rebuildBlocks();
    // This local list has to stay alive as long as the piece pointer below, which points into it.
    const QList<DiarizationManagerAlignedSegment> all = m_view.allPieces();
    const DiarizationManagerAlignedSegment* piece = nullptr;
    for (const DiarizationManagerAlignedSegment& candidate : all) {
        if (candidate.id == segmentId)
            piece = &candidate;
    }
    if (!piece) {
        logLine(kSpeakerEditTag, u"Edit unavailable for message "_s + noteIdText() +
                                     u": the clicked sentence is no longer in the rebuilt speaker view"_s);
        return;
    }
    if (!m_view.allowsTextEditing()) {
        // Set before the opening call, which emits the buffer's change signal. No ranges are
        // stored and no flush is registered, as there is nothing to save.
        m_editBuffer = piece->text;
        open(segmentId, false);
        return;
    }

    const Message& note = *m_note;
    const QHash<qint64, CharacterRange> textRanges = buildMessageTextRanges(all, note.text());
    const QHash<qint64, CharacterRange> timedRanges =
        note.timestampedText() ? buildTimestampedTextRanges(all, *note.timestampedText())
                               : QHash<qint64, CharacterRange>();
    // A sentence missing from a map could not be placed in that text; the lookup turns this into
    // an empty optional.
    const auto rangeOf = [segmentId](const QHash<qint64, CharacterRange>& ranges) -> std::optional<CharacterRange> {
        const auto found = ranges.constFind(segmentId);
        return found == ranges.cend() ? std::nullopt : std::optional(*found);
    };
    const std::optional<CharacterRange> textRange = rangeOf(textRanges);
    const std::optional<CharacterRange> timedRange = rangeOf(timedRanges);
    const std::optional<QString> textCut = charactersInRange(note.text(), textRange);
    const std::optional<QString> timedCut =
        note.timestampedText() ? charactersInRange(*note.timestampedText(), timedRange) : std::nullopt;
    bool editable = false;
    // A save replaces the sentence in both texts, so both cuts must exist and agree. Normalizing
    // to form C lets an accented letter stored as one character equal the same letter with a
    // combining accent.
    if (textCut && timedCut) {
        // The looser comparison goes by key and needs a non-empty one, since two cuts with empty
        // keys would match whatever they contain.
        const QString key = lettersAndDigitsKey(*textCut);
        editable = textCut->normalized(QString::NormalizationForm_C) == timedCut->normalized(QString::NormalizationForm_C) ||
                   (!key.isEmpty() && key == lettersAndDigitsKey(*timedCut));
    }
    if (!editable) {
        // The last reason also stands for a range that was found but could not be cut out of its
        // text.
        const QString reason = !textRange ? u"sentence not located in the note text"_s
                               : !timedRange ? u"sentence not located in the timeline"_s
                                             : u"located text differs between note and timeline"_s;
        // The id is logged counting from one: id 2 of twelve pieces reads as sentence 3 of 12.
        logLine(kSpeakerEditTag, u"Edit unavailable for message %1: %2 (sentence %3 of %4; %5 located in the note text)"_s
                                     .arg(noteIdText(), reason)
                                     .arg(segmentId + 1)
                                     .arg(all.size())
                                     .arg(textRanges.size()));
        return;
    }
    // The ranges and both original cuts are what a commit compares the note with later.
    m_textRange = textRange;
    m_timedRange = timedRange;
    m_originalText = *textCut;
    m_originalTimelineText = *timedCut;
    m_editBuffer = *textCut;
    // The registration may be called after the editor has been destroyed, so it holds a guarded
    // pointer and then does nothing.
    InFlightEditFlusher::shared().registerFlush(flushKey(), [self = QPointer(this)] {
        if (self)
            self->commitEdit(EditCommitOccasion::flush);
    });
    open(segmentId, true);
}

// The block in edit becomes one row; the pieces around the open one are
// shown as rows show text.
void SpeakerSentenceEditor::open(qint64 segmentId, bool textEditing) {
    m_segmentId = segmentId;
    m_isTextEditing = textEditing;
    QList<DiarizationManagerAlignedSegment> before;
    QList<DiarizationManagerAlignedSegment> after;
    for (const DiarizationManagerSpeakerBlock& block : m_view.blocks()) {
        // The first block holding the sentence is split around it: pieces 4, 5, 6 with 5 open give
        // 4 before and 6 after. A sentence at either end leaves that side empty.
        const auto at = std::find_if(block.segments.cbegin(), block.segments.cend(),
                                     [segmentId](const DiarizationManagerAlignedSegment& s) { return s.id == segmentId; });
        if (at == block.segments.cend())
            continue;
        before = QList<DiarizationManagerAlignedSegment>(block.segments.cbegin(), at);
        after = QList<DiarizationManagerAlignedSegment>(at + 1, block.segments.cend());
        break;
    }
    const SpeakerChunkText beforeText = speakerChunkText(before);
    const SpeakerChunkText afterText = speakerChunkText(after);
    m_beforeText = beforeText.text;
    m_beforeLinks = speakerChunkLinks(beforeText);
    m_afterText = afterText.text;
    m_afterLinks = speakerChunkLinks(afterText);
    // The view and the listeners are told last, when all fields already describe the open
    // sentence.
    m_view.setEditingSegmentID(segmentId);
    Q_EMIT editorChanged();
    Q_EMIT editBufferChanged();
}

void SpeakerSentenceEditor::commitEdit(EditCommitOccasion occasion) {
    if (!isOpen())
        return;
    if (!m_isTextEditing) {
        closeEditor();
        return;
    }
    const Message& note = *m_note;
    // The ranges are mere positions, so text inserted ahead of them shifts what they cover. With
    // "Bye." at 8 to 11 in "Hi all. Bye.", putting "Oh. " in front makes the same range read "ll.
    // ", and the save is refused instead of overwriting the wrong characters.
    const bool unchangedUnder = m_textRange && m_timedRange && note.timestampedText() &&
                                charactersInRange(note.text(), m_textRange) == m_originalText &&
                                charactersInRange(*note.timestampedText(), m_timedRange) == m_originalTimelineText;
    if (!unchangedUnder) {
        refuseSave(occasion);
        return;
    }
    // An untouched draft closes without calling the host, so no save is started for it.
    if (m_editBuffer == m_originalText) {
        closeEditor();
        m_view.rebuildBlocks();
        return;
    }
    // The editor must still be open during this call: closing it clears the ranges and the buffer
    // that are passed here.
    if (m_host.onEdit && m_host.onEdit(*m_textRange, *m_timedRange, m_editBuffer)) {
        closeEditor();
        m_view.rebuildBlocks();
        return;
    }
    // The user can try again while the editor stays; leaving or a flush
    // would otherwise drop the draft with it.
    if (occasion != EditCommitOccasion::save)
        rescueUnsavedDraft(occasion);
}

void SpeakerSentenceEditor::refuseSave(EditCommitOccasion occasion) {
    logLine(kSpeakerEditTag, u"Text changed before save; draft not saved for message "_s + noteIdText());
    const ReplacedTextDraft::RefusedSave outcome =
        ReplacedTextDraft::refusedSaveOutcome(m_editBuffer, m_originalText, occasion);
    logLine(u"EditDraft"_s, u"note text replaced while the editor was open; save refused → "_s + outcome.logForm());
    // False means the draft stays, so the editor is left open with its text.
    if (!actOnRefusal(outcome))
        return;
    closeEditor();
    // The rows are redrawn for a save; on leaving or flushing the editor just closes.
    if (occasion == EditCommitOccasion::save)
        m_view.rebuildBlocks();
}

void SpeakerSentenceEditor::rescueUnsavedDraft(EditCommitOccasion occasion) {
    const ReplacedTextDraft::RefusedSave outcome =
        ReplacedTextDraft::refusedSaveOutcome(m_editBuffer, m_originalText, occasion);
    logLine(kSpeakerEditTag, u"Sentence edit not stored for message "_s + noteIdText() +
                                 u" as the view closes; draft → "_s + outcome.logForm());
    if (actOnRefusal(outcome))
        closeEditor();
}

// True when the editor must close now.
bool SpeakerSentenceEditor::actOnRefusal(const ReplacedTextDraft::RefusedSave& outcome) {
    // With the host's services present they carry out the outcome and decide on closing. Without
    // them the editor closes unless the outcome is to keep the draft and explain.
    if (m_host.refusedSave)
        return ReplacedTextDraft::actOnRefusedSave(*m_host.refusedSave, m_editBuffer, outcome);
    return outcome.kind != ReplacedTextDraft::RefusedSave::Kind::keepDraftAndExplain;
}

// Returns whether the speaker edit may go on. A draft is committed as a normal save, so a failed
// one stays in the editor and the answer is false.
bool SpeakerSentenceEditor::closeBeforeSpeakerEdit() {
    if (!isOpen())
        return true;
    if (isTextEditing())
        commitEdit(EditCommitOccasion::save);
    else
        closeEditor();
    return !isOpen();
}

void SpeakerSentenceEditor::closeEditor() {
    // Read before the reset below, because afterwards the editor counts as closed. Closing a
    // closed editor clears the fields again but sends no signals.
    const bool wasOpen = isOpen();
    m_segmentId.reset();
    m_isTextEditing = false;
    m_textRange.reset();
    m_timedRange.reset();
    m_originalText.clear();
    m_originalTimelineText.clear();
    m_editBuffer.clear();
    m_beforeText.clear();
    m_beforeLinks.clear();
    m_afterText.clear();
    m_afterLinks.clear();
    InFlightEditFlusher::shared().remove(flushKey());
    if (!wasOpen)
        return;
    // Comes after all fields are cleared, so a listener that calls back finds the editor closed.
    m_view.setEditingSegmentID(std::nullopt);
    Q_EMIT editorChanged();
    Q_EMIT editBufferChanged();
}

void SpeakerSentenceEditor::endForEditingOff() {
    // Committing needs both a text edit and a view that still allows text editing; in other cases
    // the editor closes without saving.
    if (m_isTextEditing && m_view.allowsTextEditing())
        commitEdit(EditCommitOccasion::save);
    else
        closeEditor();
}

void SpeakerSentenceEditor::endForLeaving() {
    if (m_isTextEditing && m_view.allowsTextEditing())
        commitEdit(EditCommitOccasion::leave);
    else
        closeEditor();
    // Nothing may flush an editor that has gone with its view.
    if (isOpen())
        InFlightEditFlusher::shared().remove(flushKey());
}

void SpeakerSentenceEditor::finish() {
    if (m_isTextEditing)
        commitEdit(EditCommitOccasion::save);
    else
        closeEditor();
}

void SpeakerSentenceEditor::cancel() { closeEditor(); }

void SpeakerSentenceEditor::requestFinish() {
    // Finishing can rebuild the rows, including the one whose handler made this call, so it waits
    // until that handler has returned. The call is dropped if the editor is destroyed first.
    QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
}

void SpeakerSentenceEditor::requestCancel() {
    QMetaObject::invokeMethod(this, [this] { cancel(); }, Qt::QueuedConnection);
}
