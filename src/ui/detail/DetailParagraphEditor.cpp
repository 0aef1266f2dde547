/*
 * Opens one paragraph of a note's transcript for editing and writes the edited text back into the
 * whole note. A paragraph is known by a character range, which holds only for the exact text it
 * was computed from, so opening and committing both compare that text with the note's current one.
 * A request that cannot open yet is parked in the paragraph list as a pending id, and a rebuild of
 * the list picks it up again. Commits end in a shared settling step that either closes the editor
 * and rebuilds the list or deals with the unsaved draft. Speaker sentence edits go through the
 * same library, but must first get an open paragraph editor out of the way.
 */
#include "ui/detail/DetailParagraphEditor.h"

#include "core/GraphemeClusters.h"
#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "ui/detail/DetailErrorAlert.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/DetailParagraphList.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QPointer>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The characters of the range, or nothing when the range does not fit the
// text.
std::optional<QString> charactersInRange(const QString& text, CharacterRange range) {
    // The boundaries hold one entry more than there are characters: entry i starts character i and
    // the last one ends the text. For "a", "e" with a combining accent, then "b", they are 0, 1,
    // 3, 4, so range 1 to 2 takes two code units from position 1.
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    const qsizetype characters = boundaries.size() - 1;
    if (range.start < 0 || range.start > range.end || range.end > characters)
        return std::nullopt;
    return text.mid(boundaries.at(range.start), boundaries.at(range.end) - boundaries.at(range.start));
}

bool rangeFits(const QString& text, CharacterRange range) {
    return range.start >= 0 && range.start <= range.end &&
           range.end <= graphemeClusterBoundaries(text).size() - 1;
}

// Every line break becomes one space (a CR LF pair is one break); nothing
// is trimmed, so two breaks between words leave two spaces.
QString flattenedSentence(const QString& sentence) {
    QString flat;
    flat.reserve(sentence.size());
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        const char16_t unit = sentence.at(i).unicode();
        // The CR of a pair is skipped and its LF then adds the space, so "a\r\nb" becomes "a b"
        // with a single space.
        if (unit == u'\r' && i + 1 < sentence.size() && sentence.at(i + 1) == u'\n')
            continue;
        const bool lineBreak = unit == u'\n' || unit == u'\r' || unit == 0x0B || unit == 0x0C || unit == 0x85 ||
                               unit == 0x2028 || unit == 0x2029;
        flat.append(lineBreak ? QChar(u' ') : sentence.at(i));
    }
    return flat;
}

} // namespace

DetailParagraphEditor::DetailParagraphEditor(VirevidState& state, std::shared_ptr<Message> note,
                                             DetailParagraphList& list, Page page, QObject* parent)
    : QObject(parent), m_state(state), m_note(std::move(note)), m_list(list), m_page(std::move(page)) {}

DetailParagraphEditor::~DetailParagraphEditor() {
    // An open editor still has its flush registered; a closed one already removed it in
    // clearEditor.
    if (isOpen())
        InFlightEditFlusher::shared().remove(QString::fromUtf16(kFlushKey));
}

bool DetailParagraphEditor::canEditTranscript() const {
    if (m_note->text().isEmpty() || lacksFinalTranscript(*m_note) || m_state.isRecording())
        return false;
    // Only streaming into this very note blocks editing; another note's streaming does not.
    const std::optional<QUuid> streaming = m_state.streamingMessageId();
    return !streaming || *streaming != m_note->id();
}

void DetailParagraphEditor::setEditBuffer(const QString& text) {
    if (!isOpen() || text == m_editBuffer)
        return;
    m_editBuffer = text;
    // Each change hands over the draft together with the original text, under the key the flush
    // was registered with when the editor opened.
    ReplacedTextDraft::keepForForcedExit(InFlightEditFlusher::shared(), QString::fromUtf16(kFlushKey),
                                         {m_note->id(), OpenEditKind::paragraphEdit, m_editBuffer},
                                         m_editingParagraphOriginal);
    Q_EMIT editBufferChanged();
}

void DetailParagraphEditor::requestParagraphEdit(const TranscriptParagraph& paragraph) {
    const int id = paragraph.id;
    // Opening the same paragraph again would overwrite the draft with the stored text.
    if (m_editingParagraphId == id)
        return;
    if (!isOpen()) {
        // While the list is stale its ranges may belong to an older text, so only the id is kept
        // and openPendingParagraphEdit opens it after the rebuild.
        if (m_list.paragraphsStale()) {
            m_list.setPendingEditParagraphId(id);
            logLine(u"DetailedTranscriptionView: edit deferred — paragraphs rebuilding"_s);
            return;
        }
    } else {
        // The id is parked before the commit because a refusal may come during that call and must
        // be able to clear it. If an earlier save is still in flight, the commit does nothing and
        // the newest request simply replaces the pending one.
        m_list.setPendingEditParagraphId(id);
        commitParagraphEdit(EditCommitOccasion::save);
        // A stored save rebuilds the paragraphs and the pending editor opens
        // with them; a failed or refused one cleared the request. An awaited
        // save does either once it answers.
        if (m_saveInFlight || m_list.paragraphsStale() || m_list.pendingEditParagraphId() != id)
            return;
        m_list.setPendingEditParagraphId(std::nullopt);
    }
    if (!beginParagraphEdit(paragraph))
        recoverParagraphEditRange(id);
}

bool DetailParagraphEditor::beginParagraphEdit(const TranscriptParagraph& paragraph) {
    if (!paragraph.rangeInMessageText)
        return false;
    const std::optional<QString>& rangesText = m_list.paragraphRangesText();
    // The same numbers mean other characters once the text changes: after three characters are
    // inserted at the front, range 10 to 20 would cover what used to be 7 to 17.
    if (!rangesText || !textsAreIdentical(*rangesText, m_note->text())) {
        logLine(u"DetailedTranscriptionView: paragraph ranges belong to an older text — not used"_s);
        return false;
    }
    const std::optional<QString> original = charactersInRange(*rangesText, *paragraph.rangeInMessageText);
    if (!original)
        return false;
    // Called only after every check has passed, so an attempt that fails leaves the page and the
    // editor as they were.
    if (m_page.pauseForEditing)
        m_page.pauseForEditing();
    m_editBuffer = *original;
    m_editingParagraphOriginal = *original;
    m_editingParagraphRange = paragraph.rangeInMessageText;
    // Kept with the editor, so the commit can still tell which text the range belongs to after the
    // list has moved on to a newer one.
    m_editingParagraphRangeText = rangesText;
    m_editingParagraphId = paragraph.id;
    InFlightEditFlusher::shared().registerFlush(QString::fromUtf16(kFlushKey), [self = QPointer(this)] {
        if (self)
            self->commitParagraphEdit(EditCommitOccasion::flush);
    });
    Q_EMIT editorChanged();
    return true;
}

void DetailParagraphEditor::recoverParagraphEditRange(int paragraphId) {
    const std::optional<QString>& rangesText = m_list.paragraphRangesText();
    // With the text unchanged, or no ranges built yet, a rebuild can supply the missing range, so
    // the request is kept. With a changed text the id may now name a different paragraph, so the
    // request is dropped and the page only refreshes.
    if (!rangesText || textsAreIdentical(*rangesText, m_note->text())) {
        m_list.setPendingEditParagraphId(paragraphId);
        if (m_list.paragraphsStale())
            return;
        // Marked before the rebuild, so that further requests are parked instead of starting
        // another one.
        m_list.setParagraphsStale(true);
        logLine(u"DetailedTranscriptionView: rebuilding missing paragraph edit range"_s);
    } else {
        m_list.setPendingEditParagraphId(std::nullopt);
        logLine(u"DetailedTranscriptionView: note text changed since the paragraphs were built — page refreshed, "
                u"no editor opened"_s);
    }
    m_list.rebuildParagraphs(false);
}

void DetailParagraphEditor::openPendingParagraphEdit(bool isComplete) {
    m_list.setParagraphsStale(false);
    // A page without this callback counts as not in bulk edit mode, which drops the pending
    // request.
    if (!m_page.isBulkEditMode || !m_page.isBulkEditMode()) {
        m_list.setPendingEditParagraphId(std::nullopt);
        return;
    }
    const std::optional<int> pending = m_list.pendingEditParagraphId();
    if (!pending)
        return;
    for (const TranscriptParagraph& paragraph : m_list.paragraphs()) {
        if (paragraph.id != *pending)
            continue;
        // Cleared before the attempt, so a failure ends in the alert and is not tried again at the
        // next rebuild.
        m_list.setPendingEditParagraphId(std::nullopt);
        // A copy: opening the editor may not touch the list, but the
        // paragraph must not depend on it.
        const TranscriptParagraph found = paragraph;
        if (!beginParagraphEdit(found))
            showParagraphEditUnavailableAlert();
        return;
    }
    // A partial list may still bring the paragraph, so the request waits; a complete list without
    // it ends the wait.
    if (isComplete) {
        m_list.setPendingEditParagraphId(std::nullopt);
        showParagraphEditUnavailableAlert();
    }
}

void DetailParagraphEditor::commitParagraphEdit(EditCommitOccasion occasion) {
    // Only an explicit save can wait for its answer; on the other occasions the result is needed
    // before the call returns, as the page or program may be going away.
    commit(occasion, occasion == EditCommitOccasion::save);
}

void DetailParagraphEditor::commit(EditCommitOccasion occasion, bool awaitSave) {
    // The edit being saved is in the note already; should the page close or
    // the program quit meanwhile, the next save (the quit's among them)
    // writes it with the rest of the list.
    if (!isOpen() || m_saveInFlight)
        return;
    const QString current = m_note->text();
    // Replacing the range in a text that has since changed would overwrite the wrong characters or
    // undo the other change, so the save is refused.
    if (!m_editingParagraphRange || !m_editingParagraphRangeText ||
        !textsAreIdentical(*m_editingParagraphRangeText, current)) {
        refuseSave(occasion);
        return;
    }
    const CharacterRange range = *m_editingParagraphRange;
    const QString edited = replacingTextRange(range, *m_editingParagraphRangeText, m_editBuffer);
    if (!awaitSave) {
        settleParagraphEdit(occasion, m_editBuffer, m_state.library().saveTranscriptEdit(*m_note, edited, std::nullopt, range));
        return;
    }
    // Set before the coroutine starts, since that may run to its end at once and reset the flag;
    // setting it afterwards would block every later commit.
    m_saveInFlight = true;
    QCoro::Task<bool> saving = m_state.library().saveTranscriptEditAwaited(m_note, edited, std::nullopt, range);
    // The committed text travels as a copy, because the buffer can change while the save is
    // awaited and the list must show what was stored.
    settleOnceSaved(QPointer<DetailParagraphEditor>(this), m_editBuffer, std::move(saving));
}

// Left to run from the commit: the edit's save never throws, and the page may go meanwhile.
QCoro::Task<void> DetailParagraphEditor::settleOnceSaved(QPointer<DetailParagraphEditor> self, QString committed,
                                                     QCoro::Task<bool> saving) {
    const bool stored = co_await std::move(saving);
    // The page may have closed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    self->m_saveInFlight = false;
    self->settleParagraphEdit(EditCommitOccasion::save, committed, stored);
}

void DetailParagraphEditor::settleParagraphEdit(EditCommitOccasion occasion, const QString& committed, bool stored) {
    if (stored) {
        // The new text shows at once, without its timings until the
        // rebuild brings them.
        m_list.showEditedParagraph(*m_editingParagraphId, committed);
        clearEditor();
        Q_EMIT editorChanged();
        // Marked stale before the rebuild starts, because openPendingParagraphEdit resets the mark
        // when the new paragraphs arrive.
        m_list.setParagraphsStale(true);
        m_list.rebuildParagraphs(false);
        return;
    }
    // The draft is still unsaved, so a parked request must not open another paragraph over it.
    // After an explicit save the editor stays open with its text.
    m_list.setPendingEditParagraphId(std::nullopt);
    if (occasion == EditCommitOccasion::save) {
        showParagraphEditUnavailableAlert();
        return;
    }
    // Leaving the page or quitting would otherwise drop the draft with the
    // editor: an unstored save then ends as a refused one on that occasion.
    const ReplacedTextDraft::RefusedSave outcome =
        ReplacedTextDraft::refusedSaveOutcome(m_editBuffer, m_editingParagraphOriginal, occasion);
    logLine(u"DetailedTranscriptionView: paragraph edit not stored while the page closes → "_s + outcome.logForm());
    if (ReplacedTextDraft::actOnRefusedSave(m_page.refusedSave, m_editBuffer, outcome))
        closeParagraphEditor();
}

void DetailParagraphEditor::refuseSave(EditCommitOccasion occasion) {
    logLine(u"DetailedTranscriptionView: paragraph edit not saved — its range does not belong to the current text"_s);
    m_list.setPendingEditParagraphId(std::nullopt);
    // The helper's answer decides whether the editor closes; otherwise the draft stays in it.
    if (ReplacedTextDraft::endRefusedEdit(m_page.refusedSave, m_editBuffer, m_editingParagraphOriginal, occasion))
        closeParagraphEditor();
}

void DetailParagraphEditor::closeParagraphEditor() {
    const bool wasOpen = isOpen();
    clearEditor();
    if (wasOpen)
        Q_EMIT editorChanged();
}

// Emits nothing, so callers can finish their own changes before they signal editorChanged.
void DetailParagraphEditor::clearEditor() {
    m_editingParagraphId.reset();
    m_editingParagraphRange.reset();
    m_editingParagraphRangeText.reset();
    m_editingParagraphOriginal.clear();
    m_editBuffer.clear();
    InFlightEditFlusher::shared().remove(QString::fromUtf16(kFlushKey));
}

bool DetailParagraphEditor::prepareSpeakerSentenceEdit() {
    // Saved at once: the sentence editor opens over the text it stores.
    if (isOpen())
        commit(EditCommitOccasion::save, false);
    // Still open means the save was refused, not stored or is still in flight; the sentence editor
    // must then not open.
    if (isOpen())
        return false;
    if (m_page.pauseForEditing)
        m_page.pauseForEditing();
    return true;
}

bool DetailParagraphEditor::saveSpeakerSentenceEdit(CharacterRange textRange, CharacterRange timedRange,
                                                    const QString& sentence) {
    const std::optional<QString> timed = m_note->timestampedText();
    if (!timed)
        return false;
    const QString text = m_note->text();
    // Both ranges are checked before anything is written, so the plain and the timestamped text
    // are changed together or not at all.
    if (!rangeFits(text, textRange) || !rangeFits(*timed, timedRange)) {
        logLine(u"SpeakerEdit"_s, u"Refused invalid ranges for message "_s + StoredJson::uuidText(m_note->id()));
        return false;
    }
    const QString flat = flattenedSentence(sentence);
    const LibraryState::ReplacementTimeline timeline{replacingTextRange(timedRange, *timed, flat)};
    // One call carries both texts with the same flattened sentence, which keeps them in step.
    if (m_state.library().saveTranscriptEdit(*m_note, replacingTextRange(textRange, text, flat), timeline,
                                             textRange)) {
        m_list.rebuildParagraphs(false);
        return true;
    }
    showParagraphEditUnavailableAlert();
    return false;
}

void DetailParagraphEditor::showParagraphEditUnavailableAlert() {
    presentErrorAlert(m_page.refusedSave.dialogs, this, DetailPageTexts::kError.text(),
                      DetailPageTexts::kParagraphEditRangeUnavailable.text());
}
