// The card's actions: copy with its copied feedback, delete, the inline edit,
// the audio export, copy with timestamps, import recovery, the system speech
// restart, the more-actions menu's own effects and the sections below the
// text. Actions whose subsystem does not exist here reach it through a hook
// of the state; an unset hook makes the action do nothing. Nothing here
// throws.
#include "ui/notecard/NoteCardViewModel.h"

#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "core/Error.h"
#include "core/InFlightEditFlusher.h"
#include "core/FileURLBytes.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "export/AudioFileExport.h"
#include "export/SubtitleExporter.h"
#include "export/TranscriptExportFormat.h"
#include "import/VideoUtils.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/record/NoteMediaReferences.h"
#include "platform/clipboard/Pasteboard.h"
#include "platform/dialogs/DialogService.h"
#include "text/StatusPlaceholderTexts.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardAlert.h"
#include "ui/notecard/NoteCardStatusTexts.h"
#include "ui/detail/ReplacedTextDraft.h"
#include "ui/detail/paragraphs/TranscriptParagraphSplit.h"
#include "ui/notecard/NoteCardTranslationTargets.h"
#include "state/dispatch/DispatchState.h"
#include "state/recording/RecordingState.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"
#include "state/textservices/TextServicesState.h"
#include "translation/TranslationLanguages.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace NoteCardActionTexts;

namespace {

constexpr std::chrono::milliseconds kCopiedFeedbackDuration{1600};
// Given by textLineLimit to a note that prefers the detail page; other notes get 0 instead.
constexpr int kDetailPageLineLimit = 10;
constexpr QStringView kNoteCardTag = u"NoteCard";
// Prefers the text written for the user. An exception of another type, or an Error whose user text
// is empty, falls back to what(), read as UTF-8.
QString errorText(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error); ours && !ours->userText().isEmpty())
        return ours->userText();
    return QString::fromUtf8(error.what());
}


// Collects the patterns the MIME database knows for the supported video types, then adds "*." plus
// each listed extension. An extension such as "mp4" becomes "*.mp4" and is added only if the
// database has not already given it, so no pattern appears twice and the database's order is kept.
QStringList videoFileNamePatterns() {
    QStringList found;
    const QMimeDatabase database;
    for (const QString& name : VideoUtils::supportedVideoContentTypes()) {
        for (const QString& pattern : database.mimeTypeForName(name).globPatterns()) {
            if (!found.contains(pattern))
                found.append(pattern);
        }
    }
    for (const QString& extension : VideoUtils::videoFileExtensions()) {
        const QString pattern = u"*."_s + extension;
        if (!found.contains(pattern))
            found.append(pattern);
    }
    return found;
}

// Detached tasks: each frame outlives its returned handle and holds only what
// it may still use when it resumes.
QCoro::Task<void> awaitAudioImportRetry(std::function<QCoro::Task<void>(std::shared_ptr<Message>)> run,
                                        std::shared_ptr<Message> note) {
    // `run` and `note` are taken by value, so the coroutine frame keeps both alive while it is
    // suspended. No one awaits this task, so a failure has to be caught and logged here or it
    // would go unnoticed.
    try {
        QCoro::Task<void> running = run(std::move(note));
        co_await std::move(running);
    } catch (const std::exception& error) {
        logLine(kNoteCardTag, u"audio import retry failed: "_s + redactedPathsInText(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kNoteCardTag, u"audio import retry failed"_s);
    }
}

QCoro::Task<void> awaitVideoTranscriptionRetry(QPointer<VirevidState> state, std::shared_ptr<Message> note) {
    // The task starts running at the call, so this tests the state as it is then. After the await
    // the state is not touched again, as it may have gone by that time.
    if (!state)
        co_return;
    try {
        QCoro::Task<void> running = state->dispatch().retryInterruptedVideoTranscription(std::move(note));
        co_await std::move(running);
    } catch (const std::exception& error) {
        logLine(kNoteCardTag,
                u"video transcription retry failed: "_s + redactedPathsInText(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kNoteCardTag, u"video transcription retry failed"_s);
    }
}

// The dialog service is the application's and outlives every card.
QCoro::Task<void> awaitVideoReplacement(QPointer<VirevidState> state, DialogService* dialogs,
                                        std::shared_ptr<Message> note, QByteArray videoPath) {
    if (!state || !state->mediaImport().replaceUnavailableVideo)
        co_return;
    // A copy of the hook lives in this frame, so the callable and what it captured stay valid
    // across the await even if the state's own hook is replaced or the state goes away.
    const std::function<QCoro::Task<void>(std::shared_ptr<Message>, QByteArray)> replace =
        state->mediaImport().replaceUnavailableVideo;
    // Absent means success. A failure without a description is an empty string, not an absent
    // value, so the alert is still shown for an exception of unknown type.
    std::optional<QString> failure;
    try {
        QCoro::Task<void> replacing = replace(std::move(note), std::move(videoPath));
        co_await std::move(replacing);
    } catch (const std::exception& error) {
        failure = errorText(error);
    } catch (...) {
        failure = QString();
    }
    if (!failure)
        co_return;
    showCardAlert(*dialogs, kVideoImportFailedTitle.text(), *failure);
}

QCoro::Task<void> awaitTimestampRecovery(QPointer<NoteCardViewModel> card, QPointer<VirevidState> state,
                                         std::shared_ptr<Message> note) {
    // Stays absent when the state is gone, when the recovery finds nothing and when it throws. All
    // three go to finishTimestampCopy, which then copies the plain text and ends the loading
    // display, so a card that still lives has to be called in every case.
    std::optional<QString> answer;
    if (state) {
        try {
            QCoro::Task<std::optional<QString>> recovering = state->dispatch().recoverTimestamps(std::move(note));
            answer = co_await std::move(recovering);
        } catch (...) {
            answer.reset();
        }
    }
    if (card)
        card->finishTimestampCopy(answer);
}

} // namespace

// --- View state --------------------------------------------------------------------

void NoteCardViewModel::setHovered(bool hovered) {
    // The comparison is made when the queued call runs, not when it is posted. If the pointer
    // enters and leaves within one turn, true and then false are queued and applied in order;
    // compared at once, the false would match the old value, be dropped and leave the card
    // hovered. Calls still queued when the card is destroyed are discarded.
    QMetaObject::invokeMethod(
        this,
        [this, hovered] {
            if (hovered == m_isHovered)
                return;
            m_isHovered = hovered;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

void NoteCardViewModel::setEditBuffer(const QString& text) {
    // Without this test a view that writes the buffer back on changed() would set off another
    // round of signals.
    if (text == m_editBuffer)
        return;
    m_editBuffer = text;
    // Outside an edit there is no draft to keep. The note's stored text is passed next to the
    // typed one, and the key is the one the edit's flush is registered under.
    if (m_isEditing)
        ReplacedTextDraft::keepForForcedExit(InFlightEditFlusher::shared(), draftKey(),
                                             {m_note->id(), OpenEditKind::noteCardEdit, m_editBuffer}, m_note->text());
    Q_EMIT changed();
}

QString NoteCardViewModel::draftKey() const {
    // Shared by the draft, the flush registration and its removal in closeInlineEdit. The three
    // have to agree, or a closed edit would leave its entry behind. The note's id keeps the edits
    // of different cards apart.
    return u"noteCardEdit:"_s + m_note->id().toString(QUuid::WithoutBraces);
}

void NoteCardViewModel::setEditTitleBuffer(const QString& text) {
    if (text == m_editTitleBuffer)
        return;
    m_editTitleBuffer = text;
    Q_EMIT changed();
}

void NoteCardViewModel::setCopyIconFilled(bool filled) {
    // Like the setters around it, this signals only on a real change, so callers may set the same
    // value repeatedly without making the view update.
    if (filled == m_isCopyIconFilled)
        return;
    m_isCopyIconFilled = filled;
    Q_EMIT changed();
}

void NoteCardViewModel::setCopyType(CopyType type) {
    if (type == m_copyType)
        return;
    m_copyType = type;
    Q_EMIT changed();
}

void NoteCardViewModel::setShowLoading(bool loading) {
    if (loading == m_showLoading)
        return;
    m_showLoading = loading;
    Q_EMIT changed();
}

void NoteCardViewModel::setAsksTranslationTarget(bool asks) {
    if (asks == m_asksTranslationTarget)
        return;
    m_asksTranslationTarget = asks;
    Q_EMIT changed();
}

void NoteCardViewModel::putOnPasteboard(const QString& text) {
    // The pasteboard is optional: without one the call does nothing and reports nothing to its
    // caller.
    if (Pasteboard* pasteboard = m_services.pasteboard) {
        pasteboard->clearContents();
        pasteboard->setString(text);
    }
}

// --- Copy, delete and the inline edit ----------------------------------------------

void NoteCardViewModel::copyDisplayedText() {
    putOnPasteboard(displayedText());
    setCopyType(CopyType::text);
    showCopiedFeedback();
}

void NoteCardViewModel::showCopiedFeedback() {
    setCopyIconFilled(true);
    // The icon fills at once and is emptied 1600 ms later through the same setter, which tells the
    // view both times.
    m_copiedFeedbackResets.start(m_services.timers, kCopiedFeedbackDuration, this, [this] { setCopyIconFilled(false); });
}

void NoteCardViewModel::lastCopiedChanged() {
    // The state holds one id for the note copied last, so a card reacts only if that id is its own
    // note's. An absent id leaves the feedback alone.
    const std::optional<QUuid> copied = m_services.state.lastCopiedMessageId();
    if (copied && *copied == m_note->id())
        showCopiedFeedback();
}

void NoteCardViewModel::confirmDelete() {
    // The button positions are used in three places: Delete is 0 and Cancel is 1 in the list, in
    // the two index fields and in the callback's test. Reordering the list means changing all of
    // them, or Cancel would delete.
    AlertSpec alert;
    alert.title = kDeleteMessageTitle.text();
    alert.message = kDeleteMessageRetention.text();
    // Escape and Return press Cancel: the note is never deleted unasked.
    alert.buttons = {kDelete.text(), kCancel.text()};
    alert.style = AlertSpec::Style::warning;
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    // A confirmed deletion goes ahead even when the card has gone meanwhile.
    m_services.dialogs.showAlert(alert,
                                 [state = QPointer<VirevidState>(&m_services.state), note = m_note](int button) {
                                     // Left to run: its save never throws, and the card may be gone.
                                     if (button == 0 && state)
                                         state->library().deleteMessage(note);
                                 });
}

void NoteCardViewModel::beginInlineEdit() {
    const std::optional<QUuid> playing = m_services.state.currentlyPlayingMessageID();
    if (playing && *playing == m_note->id()) {
        m_services.state.recording().pausePlayback();
        // The first and last flags are passed through as they are; only the middle one is forced,
        // so the card shows a pause and not an end of playback.
        setPlaybackFlags(m_isPlaying, true, m_isLoadingAudio);
    }
    const QString title = m_note->title().value_or(QString());
    // Starting again with both buffers unchanged does nothing. If either differs from the note,
    // the edit starts over from the note's text and title.
    if (m_isEditing && m_editBuffer == m_note->text() && m_editTitleBuffer == title)
        return;
    m_editBuffer = m_note->text();
    m_editTitleBuffer = title;
    m_isEditing = true;
    registerInlineEditFlush();
    Q_EMIT changed();
}

// A quit, or a move of the library, commits the open edit as its Save would,
// so the words typed so far are not dropped with the card. A refused save
// leaves the card editing, and its edit in the registry for the next flush.
void NoteCardViewModel::registerInlineEditFlush() {
    InFlightEditFlusher::shared().registerFlush(draftKey(), [self = QPointer(this)] {
        // A Save still awaited has its edit in the note already: the quit's
        // own save writes it.
        if (!self || !self->m_isEditing || self->m_inlineSaveInFlight)
            return;
        // With false the commit has finished when this returns, so the next line can tell its
        // result: a card still editing had its save refused. The pointer is tested again because
        // closing the edit emits changed(), and a receiver may have removed the card.
        commitInlineEdit(self, false);
        if (self && self->m_isEditing)
            self->registerInlineEditFlush();
    });
}

namespace {

// The inline edit's two kinds of save, awaited or at once.
QCoro::Task<bool> saveNoteList(LibraryState& library, bool awaited) {
    // Returning without an await means the task is already complete when the caller gets it, so
    // awaiting it does not suspend. The commit relies on this to finish within one call during a
    // quit.
    if (!awaited)
        co_return library.saveMessages();
    QCoro::Task<bool> saving = library.saveMessagesInBackground();
    co_return co_await std::move(saving);
}

QCoro::Task<bool> saveNoteText(LibraryState& library, std::shared_ptr<Message> note, QString typed, bool awaited) {
    if (!awaited)
        co_return library.saveTranscriptEdit(*note, typed);
    QCoro::Task<bool> saving = library.saveTranscriptEditAwaited(std::move(note), std::move(typed));
    co_return co_await std::move(saving);
}

} // namespace

void NoteCardViewModel::saveInlineEdit() {
    // A second commit would read the first one's unconfirmed title as the note's old title, and a
    // failure could then no longer restore the real one.
    if (m_inlineSaveInFlight)
        return;
    // Left to run: its saves never throw, and the card may go meanwhile.
    commitInlineEdit(QPointer<NoteCardViewModel>(this), true);
}

// Without `awaitSaves` nothing suspends, and the commit has ended when the
// call returns, as a quit needs it. With it, the edit is in the note at
// once and the card closes, or shows its alert, once the index answered;
// a card gone meanwhile still has its note rolled back on a failure.
QCoro::Task<void> NoteCardViewModel::commitInlineEdit(QPointer<NoteCardViewModel> self, bool awaitSaves) {
    // The card must exist at the call, as it is used here without a test. The note is held by its
    // own shared pointer and the typed text is copied, so both stay usable after a suspension in
    // which the card may go.
    const std::shared_ptr<Message> held = self->m_note;
    Message& note = *held;
    QPointer<VirevidState> state(&self->m_services.state);
    const QString typed = self->m_editBuffer;

    const QString trimmedTitle = self->m_editTitleBuffer.trimmed();
    // A blank title means no title. Clearing "Plan" to spaces gives an absent title, which differs
    // from the old one, so the title is removed and the removal counts as a manual edit.
    const std::optional<QString> newTitle =
        trimmedTitle.isEmpty() ? std::nullopt : std::optional<QString>(trimmedTitle);
    const std::optional<QString> oldTitle = note.title();
    const bool oldManual = note.titleWasManuallyEdited();
    const bool titleChanged = newTitle != oldTitle;
    if (titleChanged) {
        note.setTitle(newTitle);
        note.setTitleWasManuallyEdited(true);
    }
    // A title given meanwhile (a rename, a generated title) is newer and stays.
    const auto restoreTitle = [&] {
        // Only what this commit set is undone: the title must still be the new one and still be
        // marked as manual. Anything else was written during the await and is kept.
        if (!titleChanged || note.title() != newTitle || !note.titleWasManuallyEdited())
            return;
        note.setTitle(oldTitle);
        note.setTitleWasManuallyEdited(oldManual);
    };

    const QString trimmedText = typed.trimmed();
    // Text equal to the raw text is no edit at all. With raw text "hello", typing " hello " gives
    // an absent candidate: nothing is saved if the note has no edited text, but an existing edit
    // "hallo" differs from it and is saved over.
    const std::optional<QString> candidate = trimmedText.isEmpty() || trimmedText == note.rawText()
                                                 ? std::nullopt
                                                 : std::optional<QString>(trimmedText);
    // Two absent texts count as equal: nothing to save.
    const bool textNeedsSaving = candidate != note.editedText();

    // Stays false for a commit that does not wait, since nothing else can run before it ends.
    if (self)
        self->m_inlineSaveInFlight = awaitSaves;
    const auto fail = [&] {
        // The flag is cleared before the alert so that Save works again. The buffers and the
        // editing state are left alone, which keeps the typed words on the card.
        if (!self)
            return;
        self->m_inlineSaveInFlight = false;
        self->showInlineEditFailure();
    };
    // A meeting's title is stored before its text, and stays stored should
    // the text be refused.
    bool titleSaved = false;
    // Only a meeting with both parts changed makes two saves. Any other note with both changed
    // makes the text save alone, and its title is rolled back if that save fails.
    if (note.sourceType() == MessageSourceType::meeting && titleChanged && textNeedsSaving) {
        QCoro::Task<bool> saving = saveNoteList(state->library(), awaitSaves);
        const bool saved = co_await std::move(saving);
        // Tested after each await: the state may have gone while the save ran, and with it the
        // library the next step would use.
        if (!state)
            co_return;
        if (!saved) {
            restoreTitle();
            fail();
            co_return;
        }
        titleSaved = true;
    }
    if (textNeedsSaving) {
        // As typed: the edit's own rules trim and compare.
        QCoro::Task<bool> saving = saveNoteText(state->library(), held, typed, awaitSaves);
        const bool saved = co_await std::move(saving);
        if (!state)
            co_return;
        if (!saved) {
            // A title that is already stored must not be rolled back in memory, or the note would
            // differ from what was saved.
            if (!titleSaved)
                restoreTitle();
            fail();
            co_return;
        }
    } else if (titleChanged) {
        // Only the title changed, so the note list is saved and the transcript is left alone. When
        // neither changed, no save is made and the edit just closes.
        QCoro::Task<bool> saving = saveNoteList(state->library(), awaitSaves);
        const bool saved = co_await std::move(saving);
        if (!state)
            co_return;
        if (!saved) {
            restoreTitle();
            fail();
            co_return;
        }
    }
    if (!self)
        co_return;
    self->m_inlineSaveInFlight = false;
    self->closeInlineEdit();
}

void NoteCardViewModel::closeInlineEdit() {
    // Nothing is open and nothing is left in the buffers, so there is no entry to remove and no
    // reason to signal.
    if (!m_isEditing && m_editBuffer.isEmpty() && m_editTitleBuffer.isEmpty())
        return;
    m_isEditing = false;
    m_editBuffer.clear();
    m_editTitleBuffer.clear();
    // Takes the edit out of the registry, so a later quit or library move does not try to commit
    // an edit that was saved or cancelled.
    InFlightEditFlusher::shared().remove(draftKey());
    Q_EMIT changed();
}

// Typing changes only the buffers and the kept draft, and a commit is what writes to the note, so
// dropping the buffers is enough to discard an edit.
void NoteCardViewModel::cancelInlineEdit() {
    closeInlineEdit();
}

void NoteCardViewModel::showInlineEditFailure() {
    showCardAlert(m_services.dialogs, kError.text(), kGenericError.text());
}

// --- Audio export and copy with timestamps -----------------------------------------

void NoteCardViewModel::exportNoteAudio() {
    const std::optional<QUrl> url = audioFileURL(*m_note);
    if (!url)
        return;
    // Fixed before the panel opens and captured by value, so the file exported is the one the user
    // asked for even if the note's audio changes while the panel is open.
    const QString source = mediaPathOf(*url);
    if (!QFileInfo(source).isFile()) {
        showCardAlert(m_services.dialogs, kAudioUnavailableTitle.text(), kAudioUnavailableMessage.text());
        return;
    }
    SavePanelSpec panel;
    panel.proposedFileName = SubtitleExporter::suggestedFileName(*m_note, source);
    panel.fileNamePatterns = VideoUtils::audioFileNamePatterns();
    m_services.dialogs.chooseSaveLocation(panel, [self = QPointer<NoteCardViewModel>(this),
                                                  source](const std::optional<QString>& destination) {
        // An absent or empty destination writes nothing. Unlike a confirmed deletion, the export
        // also needs the card to be there still, since the card shows its failure.
        if (self && destination && !destination->isEmpty())
            self->writeAudioExport(source, *destination);
    });
}

// The copy goes into a temporary file beside the destination that replaces
// it only once complete, so a failed copy leaves an existing file as it was.
void NoteCardViewModel::writeAudioExport(const QString& source, const QString& destination) {
    const AudioFileExport::Outcome outcome =
        AudioFileExport::copyAudioFile(source, destination, LinuxFileOps::shared());
    if (outcome.kind == AudioFileExport::Outcome::Kind::copied) {
        logLine(u"Audio file exported successfully");
        return;
    }
    // Copying a file onto itself has its own text; other failures use the description that came
    // with the outcome.
    const QString failure = outcome.kind == AudioFileExport::Outcome::Kind::ontoSource ? kExportOntoSourceError.text()
                                                                                       : outcome.description;
    logLine(u"Error exporting audio file: "_s + redactedPathsInText(failure));
    // Queued so that the alert opens on a later turn, after the save panel's callback has
    // returned. If the card is destroyed first, the alert is dropped with it.
    QMetaObject::invokeMethod(
        this, [this, failure] { showAudioExportFailure(failure); }, Qt::QueuedConnection);
}

void NoteCardViewModel::showAudioExportFailure(const QString& description) {
    showCardAlert(m_services.dialogs, kExportFailed.text(), kExportAudioError.text().arg(description),
                  AlertSpec::Style::critical);
}

void NoteCardViewModel::copyWithTimestamps() {
    const QString& text = m_note->text();
    // A note still showing a status placeholder has no transcript to copy. The test comes first,
    // so neither the clipboard nor the loading display is touched.
    if (transcribingPlaceholderTexts().contains(text) || processingAudioPlaceholderTexts().contains(text))
        return;
    if (!audioFileURL(*m_note))
        return;
    // Stored lines are copied at once. Absent or empty ones lead to the recovery below, whose
    // answer arrives in finishTimestampCopy.
    if (const std::optional<QString>& lines = m_note->timestampedText(); lines && !lines->isEmpty()) {
        putOnPasteboard(*lines);
        setCopyType(CopyType::timestamp);
        showCopiedFeedback();
        return;
    }
    // Set before the recovery starts, because that task runs at the call and may finish within it.
    // In the other order its final setShowLoading(false) would come first and the card would stay
    // loading.
    setShowLoading(true);
    awaitTimestampRecovery(QPointer<NoteCardViewModel>(this), QPointer<VirevidState>(&m_services.state), m_note);
}

bool NoteCardViewModel::isInLibrary() const {
    return liveMessageWithID(m_services.state.messages(), m_note->id()) != nullptr;
}

void NoteCardViewModel::finishTimestampCopy(const std::optional<QString>& timestampedText) {
    // The note may have been deleted while the recovery ran. The loading display still has to end,
    // but the clipboard and the removed note are left as they are.
    if (!isInLibrary()) {
        setShowLoading(false);
        return;
    }
    if (timestampedText) {
        // Stored in the note, so the next copy with timestamps takes the direct path without
        // another recovery.
        m_note->setTimestampedText(timestampedText);
        putOnPasteboard(*timestampedText);
        setCopyType(CopyType::timestamp);
        showCopiedFeedback();
        refreshTimestampRanges(timestampedText);
    } else {
        // No timestamps could be had, so the user gets the displayed text instead. The copy type
        // says text, which keeps the feedback true to what is on the clipboard.
        putOnPasteboard(displayedText());
        setCopyType(CopyType::text);
        showCopiedFeedback();
    }
    setShowLoading(false);
}

// --- Import recovery and the system speech restart ---------------------------------

void NoteCardViewModel::retryAudioImport() {
    // Tested here because the hook is copied into the task, and calling an empty function would
    // throw there and be logged as a failed retry.
    if (m_services.state.mediaImport().retryAudioImport)
        awaitAudioImportRetry(m_services.state.mediaImport().retryAudioImport, m_note);
}

void NoteCardViewModel::retryVideoImport() {
    awaitVideoTranscriptionRetry(QPointer<VirevidState>(&m_services.state), m_note);
}

void NoteCardViewModel::chooseAnotherVideo() {
    if (!m_services.state.mediaImport().replaceUnavailableVideo)
        return;
    FilePanelSpec panel;
    panel.title = kChooseAnotherVideo.text();
    panel.message = kChooseAnotherVideoMessage.text();
    panel.fileNamePatterns = videoFileNamePatterns();
    panel.multipleSelection = false;
    // The replacement goes ahead even when the card has gone meanwhile.
    m_services.dialogs.chooseFiles(panel, [state = QPointer<VirevidState>(&m_services.state),
                                           dialogs = &m_services.dialogs, note = m_note](const QList<QUrl>& files) {
        // An empty list means nothing was chosen, and the note stays as it is.
        if (files.isEmpty())
            return;
        // The file's own bytes: a name that is no UTF-8 stays findable.
        const QByteArray path = fileSystemPathOf(files.constFirst());
        if (!path.isEmpty())
            awaitVideoReplacement(state, dialogs, note, path);
    });
}

void NoteCardViewModel::requestAppRestart() {
    if (!m_services.state.relaunchApp)
        return;
    try {
        m_services.state.relaunchApp(u"Apple Speech"_s);
    } catch (const std::exception& error) {
        logLine(u"Apple Speech", u"restart request failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"Apple Speech", u"restart request failed"_s);
    }
}

// --- The more-actions menu's own effects -------------------------------------------

void NoteCardViewModel::toggleCleanedOriginal() {
    m_showRawText = !m_showRawText;
    // The ranges belonged to the text shown before.
    m_didParseTimestamps = false;
    m_timestampRanges.clear();
    m_timestampRangesText.reset();
    m_styledText.reset();
    // The highlight refers to a range of the text shown before, so it is dropped together with the
    // ranges.
    setHighlightRange(std::nullopt);
    // The rebuilt styled text tells the view, once.
    refreshTimestampRanges(m_note->timestampedText().value_or(m_note->text()));
}

void NoteCardViewModel::startPolish() {
    if (!m_services.state.textServices().polishMessage)
        return;
    try {
        // The call comes from a button, so an exception from the hook ends here in the log and
        // does not reach the event loop.
        m_services.state.textServices().polishMessage(m_note->id());
    } catch (...) {
        logLine(kNoteCardTag, u"the clean-up could not start"_s);
    }
}

void NoteCardViewModel::copyTranslation() {
    const QStringList paragraphs = splitTranscriptParagraphs(m_note->translatedText());
    // With no paragraphs the clipboard keeps what it held. Otherwise they are joined by a blank
    // line: two paragraphs "A" and "B" give "A", an empty line and "B".
    if (paragraphs.isEmpty())
        return;
    putOnPasteboard(paragraphs.join(u"\n\n"_s));
}

void NoteCardViewModel::followTranslationStart(int outcome) {
    // Only outcome 0 opens the detail page, and only for a note that prefers it, is no video and
    // has a handler; such a note's translation is not shown on the card.
    if (outcome == 0 && prefersDetailPage() && !isVideoSource(*m_note) && m_services.onShowDetailedView)
        m_services.onShowDetailedView();
}

void NoteCardViewModel::translateNote() {
    if (!m_services.state.textServices().translateWithSavedTarget)
        return;
    // Starts at 2, which has no effect below, and a throwing hook is put back to it. Outcome 1
    // asks for a target language; the others go to followTranslationStart, which acts on 0 alone.
    int outcome = 2;
    try {
        outcome = m_services.state.textServices().translateWithSavedTarget(m_note);
    } catch (...) {
        outcome = 2;
    }
    if (outcome == 1)
        setAsksTranslationTarget(true);
    else
        followTranslationStart(outcome);
}

void NoteCardViewModel::translateNoteTo(const QString& languageCode) {
    if (!m_services.state.textServices().translateToLanguage)
        return;
    int outcome = 2;
    try {
        outcome = m_services.state.textServices().translateToLanguage(m_note, languageCode);
    } catch (...) {
        outcome = 2;
    }
    // The language is already given, so outcome 1 does not open the picker here, unlike in
    // translateNote.
    followTranslationStart(outcome);
}

void NoteCardViewModel::pickTranslationTarget(const QString& languageCode) {
    // The picker closes first, since starting the translation may open the detail page.
    setAsksTranslationTarget(false);
    translateNoteTo(languageCode);
}

void NoteCardViewModel::dismissTranslationTargetPicker() {
    setAsksTranslationTarget(false);
}

QString NoteCardViewModel::translationTargetHeading() {
    return translationTargetHeadingText();
}

QVariantList NoteCardViewModel::translationTargetsForView() {
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // arguments, and hides the free function.
    return ::translationTargetsForView(m_services.state, *m_note);
}

void NoteCardViewModel::exportAs(TranscriptExportFormat format) {
    if (!m_services.state.exportMessage)
        return;
    try {
        m_services.state.exportMessage(m_note, format);
    } catch (const std::exception& error) {
        // Paths are redacted before the text is logged, since a file error's message may name the
        // user's files.
        logLine(kNoteCardTag, u"export failed: "_s + redactedPathsInText(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kNoteCardTag, u"export failed"_s);
    }
}

const std::function<void()>& NoteCardViewModel::speakerAction() const {
    // Speakers are shown only if the note has attribution and a handler for showing them is set;
    // in every other case the identify handler is returned. The reference points into the card's
    // services and may be to an empty function, so the caller has to test it.
    if (m_note->hasSpeakerAttribution() && m_services.onShowSpeakers)
        return m_services.onShowSpeakers;
    return m_services.onIdentifySpeakers;
}

void NoteCardViewModel::identifySpeakers() {
    if (const std::function<void()>& action = speakerAction())
        action();
}

// --- The sections below the text ---------------------------------------------------

bool NoteCardViewModel::showsTranslationResult() {
    const std::optional<QString>& translated = m_note->translatedText();
    // A note that prefers the detail page shows no translation on the card, and a card at work
    // hides it until the work is over.
    return translated && !translated->isEmpty() && !prefersDetailPage() && !isCardWorking();
}

QStringList NoteCardViewModel::translatedParagraphs() const {
    return splitTranscriptParagraphs(m_note->translatedText());
}

bool NoteCardViewModel::showsTranslatingIndicator() const {
    const VirevidState& state = m_services.state;
    const std::optional<QUuid> pending = state.pendingTranslationMessageId();
    // The state names one pending note, so while it is translating only the card of that note
    // shows the indicator.
    return state.isTranslating() && pending && *pending == m_note->id();
}

bool NoteCardViewModel::showsTranslationFailure() const {
    return !isCardWorking() && m_services.state.textServices().effectiveTranslationFailure(*m_note).has_value();
}

TranslationFailureKindValue NoteCardViewModel::translationFailure() const {
    // Hides the failure while the card works, matching showsTranslationFailure. A default value
    // stands for no failure.
    if (isCardWorking())
        return {};
    const auto failure = m_services.state.textServices().effectiveTranslationFailure(*m_note);
    return failure ? TranslationFailureKindValue(*failure) : TranslationFailureKindValue{};
}

int NoteCardViewModel::textLineLimit() {
    return prefersDetailPage() ? kDetailPageLineLimit : 0;
}

void NoteCardViewModel::openDetailIfLong() {
    // Does nothing for a note that fits on its card, or when no detail handler is set.
    if (prefersDetailPage() && m_services.onShowDetailedView)
        m_services.onShowDetailedView();
}
