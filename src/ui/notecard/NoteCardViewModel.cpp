/*
 * Keeps one note's card current: its displayed text with links on the timed lines, the choice of
 * what the text area shows, and the stop, retry and activation commands. Changes come in through
 * the note's field signal, the list's snapshots and the playback clock, and go out through
 * changed(), on which the view reads its properties again. The timed line ranges are stored
 * together with the text they were measured against, and they give links only while that text is
 * the displayed one. Re-transcriptions run in detached coroutines that share ownership of the note
 * but hold the card or the state weakly, so either may go away while one waits.
 */
#include "ui/notecard/NoteCardViewModel.h"

#include "state/ProgressTicker.h"
#include "state/VirevidState.h"
#include "audio/playback/AudioPlayer.h"
#include "core/GraphemeClusters.h"
#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/receipts/AudioImportStage.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/MessageVideo.h"
#include "library/record/NoteMediaReferences.h"
#include "library/status/FileExistenceCache.h"
#include "library/record/MessageStatus.h"
#include "platform/dialogs/DialogService.h"
#include "text/StatusPlaceholderTexts.h"
#include "text/VocabularyReplacementRules.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/notecard/NoteCardAlert.h"
#include "ui/notecard/NoteCardStatusTexts.h"
#include "state/dispatch/DispatchState.h"
#include "state/recording/RecordingState.h"
#include "state/library/LibraryState.h"
#include "state/import/AudioImportFlowSupport.h"
#include "state/import/MediaImportState.h"
#include "state/meeting/MeetingState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace NoteCardStatusTexts;

namespace {

// The placeholder is stored as the note's own text, so it can be told from a transcript only by
// its wording.
bool isWorkingPlaceholder(const QString& text) {
    return transcribingPlaceholderTexts().contains(text) || processingAudioPlaceholderTexts().contains(text) ||
           extractingAudioPlaceholderTexts().contains(text);
}

bool importStillRuns(const Message& note) {
    const std::optional<AudioImportTransactionReceipt>& transaction = note.audioImportTransaction();
    return transaction && audioImportStageIsInFlight(transaction->stage);
}

// A detached task: its frame outlives the returned handle.
QCoro::Task<void> awaitReTranscription(QPointer<VirevidState> state, std::shared_ptr<Message> note) {
    // The state is used only to start the run; nothing after the await touches it, so this frame
    // does not need it to live that long.
    if (!state)
        co_return;
    try {
        QCoro::Task<void> run = state->dispatch().reTranscribeMessage(std::move(note));
        co_await std::move(run);
    } catch (const std::exception& error) {
        // No caller is left to receive an exception from a detached task, so both handlers end in
        // the log, and paths in the error text are redacted first.
        logLine(u"ReTranscribe"_s,
                u"re-transcription failed: %1"_s.arg(redactedPathsInText(QString::fromUtf8(error.what()))));
    } catch (...) {
        logLine(u"ReTranscribe"_s, u"re-transcription failed"_s);
    }
}

} // namespace

bool hasHandEditedTranscript(const Message& note, const QList<VocabularyReplacementRule>& rules) {
    const std::optional<QString>& edited = note.editedText();
    if (!edited)
        return false;
    const QString trimmed = edited->trimmed();
    // A blank edit does not count as the user's own. Raw text with outer spaces can slip past this
    // comparison, as only the edit is trimmed here; the last comparison trims both sides.
    if (trimmed.isEmpty() || trimmed == note.rawText())
        return false;
    // With a rule that turns "qt" into "Qt" and the raw text "use qt", the edit "use Qt" is the
    // rule's work and gives false, while "use Qt now" gives true.
    return applyVocabularyReplacements(rules, note.rawText()).trimmed() != trimmed;
}

NoteCardViewModel::NoteCardViewModel(Services services, std::shared_ptr<Message> note,
                                     MessageBubbleObservedState observed, QString highlightText, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_note(std::move(note)), m_observed(std::move(observed)),
      m_highlightText(std::move(highlightText)) {
    // The card shares ownership of the note, which can therefore outlive it; the connection is
    // kept so that the destructor can cut it.
    m_connections.append(connect(m_note.get(), &Message::fieldChanged, this,
                                 [this](Message::Field field) { noteFieldChanged(field); }));
    connect(&m_services.state, &VirevidState::currentlyPlayingMessageIDChanged, this,
            &NoteCardViewModel::playingNoteChanged);
    connect(&m_services.state, &VirevidState::lastCopiedMessageIdChanged, this,
            &NoteCardViewModel::lastCopiedChanged);
    connect(this, &NoteCardViewModel::tickerNeedChanged, this, &NoteCardViewModel::updateTicker);
    // The connection above handles later changes of the need; this call settles the need as it
    // stands now.
    updateTicker();
    rebuildBaseAttributedString();
}

void NoteCardViewModel::updateTicker() {
    const bool needed = needsPlaybackTicker();
    // The connection handle doubles as the flag for whether the clock is being watched, so a
    // repeated signal neither connects twice nor disconnects twice.
    if (needed == static_cast<bool>(m_ticker))
        return;
    if (!needed) {
        disconnect(m_ticker);
        m_ticker = {};
        return;
    }
    m_ticker = connect(m_services.state.recording().playbackClock.get(), &PlaybackClock::currentTimeChanged, this,
                       [this] { handlePlaybackTick(m_services.state.recording().playbackClock->currentTime()); });
}

NoteCardViewModel::~NoteCardViewModel() {
    // The edit goes with the card.
    if (m_isEditing)
        InFlightEditFlusher::shared().remove(draftKey());
    // The QObject base would drop these connections too, but only after the members are destroyed.
    // Cutting them first keeps a clock tick or a field change from reaching members that are
    // already gone.
    disconnect(m_ticker);
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
}

void NoteCardViewModel::setObserved(const MessageBubbleObservedState& observed) {
    if (observed == m_observed)
        return;
    // The trigger is computed from m_observed, so the old one must be taken before the assignment.
    // A snapshot that differs elsewhere renders the card again but does not restart the parse
    // delay.
    const SentenceParseTrigger before = parseTrigger();
    m_observed = observed;
    if (!(parseTrigger() == before))
        scheduleSentenceParse();
    Q_EMIT changed();
}

// Nothing the view reads from the card follows the search text (the view
// marks it itself), so a typed letter renders no card again.
void NoteCardViewModel::setHighlightText(const QString& text) {
    m_highlightText = text;
}

void NoteCardViewModel::setReduceMotion(bool reduce) {
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT changed();
}

bool NoteCardViewModel::isSameCard(const Message& note, const VirevidState& state,
                                   const MessageBubbleObservedState& observed, const QString& highlightText) const {
    return &note == m_note.get() && &state == &m_services.state && observed == m_observed &&
           highlightText == m_highlightText;
}

void NoteCardViewModel::setEditing(bool editing) {
    if (editing == m_isEditing)
        return;
    m_isEditing = editing;
    // Leaving the edit takes its entry out of the registry of open edits; the destructor does the
    // same for a card that goes while editing.
    if (!editing)
        InFlightEditFlusher::shared().remove(draftKey());
    Q_EMIT changed();
}

void NoteCardViewModel::setShowRawText(bool show) {
    if (show == m_showRawText)
        return;
    m_showRawText = show;
    // The switch can change the displayed text, and ranges measured against the other version
    // would then point at the wrong characters, so they are measured again before the view is
    // told.
    refreshTimestampRanges(m_note->timestampedText());
    Q_EMIT changed();
}

// --- Derived rules ----------------------------------------------------------------

bool NoteCardViewModel::hasCleanedVersion() const {
    const Message& note = *m_note;
    // Raw "um yes" with the text "Yes" has a cleaned version. Once the note carries an edited text
    // the difference no longer counts as cleaning, unless a replacement receipt is present.
    return !note.rawText().isEmpty() && note.rawText() != note.text() &&
           (!note.editedText() || note.transcriptReplacementReceipt());
}

QString NoteCardViewModel::displayedText() {
    // The raw text needs both the switch and a cleaned version; without the latter the switch has
    // no effect. Meeting text also passes through the text cache, which is why this method is not
    // const.
    const QString& shown = m_showRawText && hasCleanedVersion() ? m_note->rawText() : m_note->text();
    return m_note->hasMeetingSession() ? m_textCache.meetingText(shown) : shown;
}

bool NoteCardViewModel::timestampsBelongToDisplayedText() const {
    if (!hasCleanedVersion())
        return true;
    // Without a receipt the timed lines follow the raw text, so they fit only while it is shown.
    // With a receipt they follow the note's current text, and the answer is reversed.
    return m_note->transcriptReplacementReceipt() ? !m_showRawText : m_showRawText;
}

QList<TimestampRangeEntry> NoteCardViewModel::validTimestampRanges() {
    // Ranges are plain character positions, so they mean something only in the exact text they
    // were measured against. After a difference of even one character the caller gets none.
    if (m_timestampRanges.isEmpty() || !m_timestampRangesText || *m_timestampRangesText != displayedText())
        return {};
    return m_timestampRanges;
}

// The highlight is returned only while it still equals a known range, so one left over from an
// earlier parse gives nothing.
std::optional<CharacterRange> NoteCardViewModel::highlightedTimestampRange() const {
    if (!m_currentHighlightRange)
        return std::nullopt;
    for (const TimestampRangeEntry& entry : m_timestampRanges) {
        if (entry.range == *m_currentHighlightRange)
            return entry.range;
    }
    return std::nullopt;
}

bool NoteCardViewModel::prefersDetailPage() {
    const Message& note = *m_note;
    if (isVideoSource(note) || note.hasMeetingSession())
        return true;
    // The limit is strict: a note of exactly 180 s does not pass here, one of 180.5 s does. The
    // card's own m_audioDuration is tested next because the note may have no cached duration.
    if (note.cachedAudioDuration() && *note.cachedAudioDuration() > kDetailedViewDurationThreshold)
        return true;
    if (m_audioDuration > kDetailedViewDurationThreshold)
        return true;
    return m_textCache.isLongText(note.text());
}

bool NoteCardViewModel::hasFinalText() const {
    return !m_note->text().isEmpty() && !lacksFinalTranscript(*m_note);
}

bool NoteCardViewModel::audioFileExists() const {
    const std::optional<QUrl> url = audioFileURL(*m_note);
    return url && cachedFileExists(mediaPathOf(*url));
}

bool NoteCardViewModel::showsTimestampLinks() {
    return !prefersDetailPage() && audioFileExists() && !validTimestampRanges().isEmpty() &&
           timestampsBelongToDisplayedText();
}

bool NoteCardViewModel::isMeetingBeingReTranscribed() const {
    return m_note->sourceType() == MessageSourceType::meeting && m_observed.isMeetingReTranscribing;
}

bool NoteCardViewModel::isStalePlaceholder() const {
    const Message& note = *m_note;
    // A placeholder is stale when nothing is left that would replace it: the note is not the one
    // being transcribed, and no meeting re-transcription, video import or audio import is running
    // for it. textArea then shows the note as interrupted.
    if (!isWorkingPlaceholder(note.text()))
        return false;
    const std::shared_ptr<Message>& current = m_services.state.currentTranscribingMessage();
    if (current && current->id() == note.id())
        return false;
    return !isMeetingBeingReTranscribed() && !isVideoImportActive(note) && !importStillRuns(note);
}

// --- Timed line ranges and the styled text ----------------------------------------

void NoteCardViewModel::rebuildBaseAttributedString() {
    NoteCardStyledText styled;
    styled.text = displayedText();
    styled.isPlaceholder = isWorkingPlaceholder(styled.text);
    if (!styled.isPlaceholder && showsTimestampLinks()) {
        // Ranges count user-perceived characters, so the limit must too; the size of the QString
        // can be larger and would let through ranges that end beyond the text.
        const qsizetype length = userPerceivedCharacterCount(styled.text);
        for (const TimestampRangeEntry& entry : validTimestampRanges()) {
            // In a text of 10 characters the range 4 to 10 is kept, as the end is exclusive, and 8
            // to 11 is skipped.
            if (entry.range.start < 0 || entry.range.start > entry.range.end || entry.range.end > length)
                continue;
            styled.links.append({entry.range, segmentLinkAddress(entry.startTime)});
        }
    }
    // An unset styled text equals nothing, so the first build after a reset always emits; an
    // identical rebuild stays silent and costs no render.
    if (m_styledText == styled)
        return;
    m_styledText = std::move(styled);
    Q_EMIT changed();
}

void NoteCardViewModel::refreshTimestampRanges(const std::optional<QString>& timestampedText) {
    // The ranges are cleared and refilled in steps, so a call that comes back in meanwhile returns
    // at once instead of clearing a half-built list.
    if (m_isParsingTimestamps)
        return;
    m_isParsingTimestamps = true;
    m_timestampRanges.clear();
    setHighlightRange(std::nullopt);
    const QString shown = displayedText();
    const DisplayProjection projection = m_services.state.library().displayProjection(*m_note);
    // The library's projection is used only when its text is exactly what the card shows.
    // Otherwise, for instance while the raw text is shown, the timed lines are matched against the
    // shown text instead.
    if (projection.displayText == shown) {
        for (const TextAlignment::ProjectedSegment& segment : projection.segments) {
            // A segment without a display range has no place in the shown text and gets no entry.
            if (segment.displayRange)
                m_timestampRanges.append({*segment.displayRange, segment.startTime, segment.endTime});
        }
        m_timestampRangesText = projection.displayText;
    } else {
        parseTimestampRanges(timestampedText.value_or(QString()), shown, m_timestampRanges);
        m_timestampRangesText = shown;
    }
    // sentencePlaybackActions takes entries from the front, so they must be in order of time; the
    // stable sort keeps lines with equal start times in the order they came.
    std::stable_sort(m_timestampRanges.begin(), m_timestampRanges.end(),
                     [](const TimestampRangeEntry& a, const TimestampRangeEntry& b) {
                         return a.startTime < b.startTime;
                     });
    m_didParseTimestamps = true;
    // Cleared before the rebuild, whose changed() may lead a listener to ask for another refresh;
    // that one must not be turned away.
    m_isParsingTimestamps = false;
    rebuildBaseAttributedString();
}

void NoteCardViewModel::handleTextChange() {
    const std::optional<QUuid> streaming = m_services.state.streamingMessageId();
    if (streaming && *streaming == m_note->id()) {
        // No parse while the transcription streams into the note.
        if (!m_timestampRanges.isEmpty() || m_timestampRangesText) {
            m_didParseTimestamps = false;
            m_timestampRanges.clear();
            m_timestampRangesText.reset();
            setHighlightRange(std::nullopt);
        }
        rebuildBaseAttributedString();
        return;
    }
    // A new text makes the ranges and their reference text invalid together. Clearing the parsed
    // flag matters as well, since scheduleSentenceParse sets no timer while it is set.
    m_didParseTimestamps = false;
    m_timestampRanges.clear();
    m_timestampRangesText.reset();
    m_styledText.reset();
    rebuildBaseAttributedString();
    // Timed lines already in the note are matched at once, without the delay of the scheduled
    // parse.
    if (m_note->timestampedText())
        refreshTimestampRanges(m_note->timestampedText());
}

SentenceParseTrigger NoteCardViewModel::parseTrigger() const {
    return {m_note->timestampedText(), m_observed.isStreamingTarget};
}

void NoteCardViewModel::scheduleSentenceParse() {
    // A new trigger cancels the task that waits for the old one.
    m_parseTimer.reset();
    const SentenceParseTrigger trigger = parseTrigger();
    m_parseTrigger = trigger;
    // No timer is set while text streams in, for a note read in the detail page, without audio or
    // timed lines, or once the ranges are parsed. The old timer is already gone by then, so these
    // cases also cancel a waiting parse.
    if (m_observed.isStreamingTarget || prefersDetailPage() || !audioFileExists() || !trigger.timestampedText ||
        trigger.timestampedText->isEmpty() || m_didParseTimestamps)
        return;
    m_parseTimer = m_services.timers.singleShot(std::chrono::milliseconds(kSentenceParseDelayMs), this,
                                                [this, trigger] { runSentenceParse(trigger); });
}

void NoteCardViewModel::runSentenceParse(const SentenceParseTrigger& trigger) {
    m_parseTimer.reset();
    if (m_didParseTimestamps || !m_parseTrigger || !(*m_parseTrigger == trigger))
        return;
    // The refresh marks the ranges parsed and rebuilds the styled text.
    refreshTimestampRanges(trigger.timestampedText);
}

void NoteCardViewModel::appeared() {
    if (const std::optional<double>& cached = m_note->cachedAudioDuration()) {
        if (*cached != m_audioDuration) {
            m_audioDuration = *cached;
            Q_EMIT changed();
        }
    } else {
        loadAudioDuration();
    }
    // This comes after the duration is taken up, because a length over the threshold makes the
    // card prefer the detail page, and its links then disappear.
    rebuildBaseAttributedString();
    // A card made again while its note plays takes up the play or pause state.
    const std::optional<QUuid> playing = m_services.state.currentlyPlayingMessageID();
    if (!m_isPlaying && playing && *playing == m_note->id()) {
        // With no audio player the note counts as paused.
        const bool running = m_services.state.recording().audioPlayer && m_services.state.recording().audioPlayer->isPlaying();
        setPlaybackFlags(true, !running, m_isLoadingAudio);
    }
    // A playing card gets its ranges now rather than after the delay; the call below then finds
    // them parsed and sets no timer.
    if (m_note->timestampedText() && m_isPlaying)
        refreshTimestampRanges(m_note->timestampedText());
    scheduleSentenceParse();
}

void NoteCardViewModel::noteFieldChanged(Message::Field field) {
    switch (field) {
    case Message::Field::text: handleTextChange(); break;
    case Message::Field::timestampedText: scheduleSentenceParse(); break;
    default: break;
    }
    // Emitted for other fields too, as many properties read the note directly. It comes last so
    // that the view finds the text and ranges already updated.
    Q_EMIT changed();
}

// --- Status, stop and retry ------------------------------------------------------

bool NoteCardViewModel::isCardWorking() const {
    const VirevidState& state = m_services.state;
    const std::shared_ptr<Message>& current = state.currentTranscribingMessage();
    if (current && current->id() == m_note->id()) {
        // A note can still be the current one after its final text is ready; from then on
        // transcription no longer counts as work, though a running import still does.
        const std::optional<QUuid> ready = state.finalTextReadyMessageID();
        if (!ready || *ready != m_note->id())
            return true;
    }
    return isVideoImportActive(*m_note) || importStillRuns(*m_note);
}

bool NoteCardViewModel::canStopTranscription() const {
    const VirevidState& state = m_services.state;
    if (state.mediaImport().isVideoImportTaskActive(*m_note))
        return true;
    const std::shared_ptr<Message>& current = state.currentTranscribingMessage();
    return current && current->id() == m_note->id() && state.canCancelTranscription();
}

void NoteCardViewModel::stopTranscription() {
    VirevidState& state = m_services.state;
    if (state.mediaImport().isVideoImportTaskActive(*m_note)) {
        // The return below applies even when no cancel function is set, so a stop meant for the
        // import does not go on to the transcription.
        if (state.mediaImport().cancelVideoImport)
            state.mediaImport().cancelVideoImport(m_note->id());
        return;
    }
    const std::shared_ptr<Message>& current = state.currentTranscribingMessage();
    // cancelTranscription takes no note, so this check keeps the card from stopping another note's
    // run.
    if (current && current->id() == m_note->id())
        state.dispatch().cancelTranscription();
}

bool NoteCardViewModel::canRetryTranscription() const {
    const Message& note = *m_note;
    // A note in the normal state has nothing to retry, and an open edit must not have its text
    // replaced underneath it.
    if (resolvedTranscriptionStatus(note) == MessageTranscriptionStatus::normal || m_isEditing)
        return false;
    // Without the audio there is nothing to transcribe. Import problems are left out because
    // textArea gives them areas of their own.
    if (!audioFileExists() || isAudioImportInterruptedOrFailed(note) || hasVideoImportProblem(note))
        return false;
    // Meeting notes are re-transcribed only where meetings exist.
    return note.sourceType() != MessageSourceType::meeting || m_services.state.meetings().meetingsAvailable();
}

bool NoteCardViewModel::isRetryButtonDisabled() const {
    return m_note->sourceType() == MessageSourceType::meeting &&
           (m_observed.meetingBlocksModelSwitching || !m_services.state.meetings().meetingReTranscription);
}

QString NoteCardViewModel::retryHelpText() const {
    if (m_note->sourceType() == MessageSourceType::meeting && !m_services.state.meetings().meetingReTranscription)
        return kMeetingReTranscribeUnavailable.text();
    return kRetry.text();
}

void NoteCardViewModel::retryTranscription() {
    if (m_note->sourceType() != MessageSourceType::meeting)
        confirmReTranscription();
    else if (m_services.state.meetings().meetingsAvailable() && !isRetryButtonDisabled())
        confirmMeetingReTranscription();
}

void NoteCardViewModel::confirmReTranscription() {
    const Message& note = *m_note;
    // Edits made by the vocabulary rules alone need no confirmation, since a new run can apply
    // them again; the rules are loaded at this moment, so a changed rule can alter the answer.
    const bool edits = note.hasSubtitleEditorEdits() ||
                       hasHandEditedTranscript(note, loadVocabularyReplacementRules(m_services.settings));
    const bool speakers = note.hasSpeakerAttribution();
    if (!edits && !speakers) {
        runNoteReTranscription();
        return;
    }
    logLine(u"[ReTranscribe] confirmation required (speakers=%1, edits=%2)"_s.arg(
        speakers ? u"true"_s : u"false"_s, edits ? u"true"_s : u"false"_s));
    AlertSpec alert;
    alert.title = kReTranscribeTitle.text();
    // When the note has both speakers and edits, the message about speakers is the one shown.
    alert.message = speakers ? kReTranscribeSpeakersMessage.text() : kReTranscribeEditsMessage.text();
    // The new transcript replaces the current one: Escape and Return cancel.
    alert.buttons = {kReTranscribeButton.text(), kCancelButton.text()};
    alert.style = AlertSpec::Style::warning;
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    // The answer comes through a callback, and the card may be gone by then; a raw this would
    // dangle.
    QPointer<NoteCardViewModel> self(this);
    m_services.dialogs.showAlert(alert, [self](int button) {
        if (!self)
            return;
        // Button 0 is the re-transcribe button of the list above; other answers leave the note
        // unchanged.
        if (button != 0) {
            logLine(u"[ReTranscribe] cancelled by user: note unchanged"_s);
            return;
        }
        self->runNoteReTranscription();
    });
}

void NoteCardViewModel::runNoteReTranscription() {
    // The task gets the state and the note but not the card, so the run does not depend on the
    // card staying alive.
    awaitReTranscription(QPointer<VirevidState>(&m_services.state), m_note);
}

void NoteCardViewModel::confirmMeetingReTranscription() {
    AlertSpec alert;
    alert.title = kMeetingReTranscribeTitle.text();
    alert.message = kMeetingReTranscribeMessage.text();
    // The new transcript replaces the current one: Escape and Return cancel.
    alert.buttons = {kReTranscribeButton.text(), kCancelButton.text()};
    alert.style = AlertSpec::Style::warning;
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    QPointer<NoteCardViewModel> self(this);
    m_services.dialogs.showAlert(alert, [self](int button) {
        if (self && button == 0)
            self->runMeetingReTranscription();
    });
}

void NoteCardViewModel::runMeetingReTranscription() {
    const std::function<QCoro::Task<bool>(std::shared_ptr<Message>)>& run = m_services.state.meetings().meetingReTranscription;
    QPointer<NoteCardViewModel> self(this);
    // The lambda captures nothing on purpose: captures live in the closure, which ends with this
    // method, while parameters are copied into the coroutine's frame and survive the await. The
    // function is copied too, so replacing the one in the state does not disturb a running call.
    auto task = [](QPointer<NoteCardViewModel> self, std::function<QCoro::Task<bool>(std::shared_ptr<Message>)> run,
                   std::shared_ptr<Message> note) -> QCoro::Task<void> {
        bool succeeded = false;
        if (run) {
            try {
                QCoro::Task<bool> running = run(std::move(note));
                succeeded = co_await std::move(running);
            } catch (...) {
                // An exception is treated like a result of false, and so is an unset function: the
                // card shows the failure alert.
                succeeded = false;
            }
        }
        // Success needs no message, and with the card gone there is none to show an alert for.
        if (succeeded || !self)
            co_return;
        showCardAlert(self->m_services.dialogs, kTranscriptionFailed.text(), QString());
    };
    task(self, run, m_note);
}

QString NoteCardViewModel::statusHeadline() const {
    return messageTranscriptionStatusLocalizedHeadline(resolvedTranscriptionStatus(*m_note)).value_or(QString());
}

std::optional<QString> NoteCardViewModel::statusFailureDetail() const {
    if (resolvedTranscriptionStatus(*m_note) != MessageTranscriptionStatus::failed)
        return std::nullopt;
    return resolvedTranscriptionFailureDetail(*m_note);
}

std::optional<QString> NoteCardViewModel::statusRetryNotice() const {
    // The note's own retry notice takes precedence; the import notice is only the fallback.
    if (m_note->transientRetryNotice())
        return m_note->transientRetryNotice();
    return AudioImportFlowSupport::importEndedEarlyNotice(*m_note);
}

// --- Live views, activation and sentence actions ---------------------------------

QStringList NoteCardViewModel::liveTranscriptionParagraphs() const {
    // A blank line separates paragraphs: "a\n\nb" gives "a" and "b". Empty text gives a list with
    // one empty string, not an empty list.
    return m_services.state.streamingAccumulatedText().split(u"\n\n"_s);
}

void NoteCardViewModel::activateCard() {
    if (m_isEditing)
        return;
    const Message& note = *m_note;
    if (hasFinalText() && !isCardWorking() && !isAudioImportInterruptedOrFailed(note) &&
        !hasVideoImportProblem(note)) {
        // A finished note returns below even without a handler, so activating it does not start
        // playback instead.
        if (m_services.onShowDetailedView)
            m_services.onShowDetailedView();
        return;
    }
    if (audioFileExists() && !m_isLoadingAudio)
        togglePlayback();
}

QList<SentencePlaybackAction> NoteCardViewModel::sentencePlaybackActions() {
    // While a search text is set there are no sentence actions.
    if (prefersDetailPage() || !audioFileExists() || !m_highlightText.isEmpty() ||
        !timestampsBelongToDisplayedText() || m_timestampRanges.isEmpty())
        return {};
    const QString shown = displayedText();
    if (!m_timestampRangesText || *m_timestampRangesText != shown)
        return {};
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(shown);
    // The boundaries include both the start and the end of the text, so there is one more of them
    // than characters.
    const qsizetype length = boundaries.size() - 1;
    QList<SentencePlaybackAction> actions;
    // The limit applies before unfit ranges are skipped, so fewer actions than the maximum can
    // result even when more entries exist.
    const qsizetype count = std::min<qsizetype>(m_timestampRanges.size(), kMaximumSentenceActions);
    for (qsizetype position = 0; position < count; ++position) {
        const TimestampRangeEntry& entry = m_timestampRanges.at(position);
        if (entry.range.start < 0 || entry.range.start > entry.range.end || entry.range.end > length)
            continue;
        // Converts character positions to QString positions. If "e" and a combining accent stand
        // between "n" and "!", the boundaries are 0, 1, 3, 4, and the range 1 to 2 takes two
        // QChars from position 1.
        const qsizetype from = boundaries.at(entry.range.start);
        const QString sentence = shown.mid(from, boundaries.at(entry.range.end) - from);
        const std::optional<QString> name = playFromSentenceActionName(sentence, kSentenceActionNameLimit);
        // The position is the index among the ranges, so skipped entries leave gaps in the
        // numbering.
        if (name)
            actions.append({static_cast<int>(position), *name, entry.startTime});
    }
    return actions;
}

// --- For the view -----------------------------------------------------------------

QString NoteCardViewModel::noteId() const {
    return m_note->id().toString(QUuid::WithoutBraces);
}

QString NoteCardViewModel::heading() const {
    return m_note->title().value_or(QString());
}

QString NoteCardViewModel::timestamp() const {
    return m_note->timestamp();
}

int NoteCardViewModel::textArea() {
    const Message& note = *m_note;
    if (isAudioImportInterruptedOrFailed(note))
        return AudioImportProblem;
    if (hasVideoImportProblem(note))
        return VideoImportProblem;
    // Playing comes before the working states, so it has to rule out a stale placeholder itself; a
    // paused note falls through to the states below.
    if (m_isPlaying && !m_isAudioPaused && !m_isEditing && audioFileExists() &&
        resolvedTranscriptionStatus(note) == MessageTranscriptionStatus::normal && !note.text().isEmpty() &&
        !isStalePlaceholder())
        return Playing;
    // Work is tested before failure, so a failed note that is being transcribed again shows its
    // progress rather than the old failure.
    if (isCardWorking()) {
        const VirevidState& state = m_services.state;
        if (m_observed.isStreamingTarget && state.isStreamingTranscription() &&
            !state.streamingAccumulatedText().isEmpty())
            return LivePreview;
        // A completed preview keeps its text on screen while the work goes on, instead of falling
        // back to the placeholder.
        if (m_observed.isCompletedStreamingPreview && hasFinalText())
            return WorkingText;
        return WorkingPlaceholder;
    }
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(note);
    if (status == MessageTranscriptionStatus::failed || status == MessageTranscriptionStatus::noSpeech)
        return FailedOrNoSpeech;
    if (isStalePlaceholder())
        return Interrupted;
    if (note.isPolishing())
        return Polishing;
    return Ready;
}

QString NoteCardViewModel::shownText() {
    // Falls back to the displayed text while no styled text has been built.
    return m_styledText ? m_styledText->text : displayedText();
}

bool NoteCardViewModel::shownTextIsPlaceholder() {
    return m_styledText && m_styledText->isPlaceholder;
}

QVariantList NoteCardViewModel::links() {
    QVariantList links;
    if (!m_styledText)
        return links;
    for (const NoteCardStyledText::Link& link : std::as_const(m_styledText->links))
        links.append(QVariantMap{{u"start"_s, static_cast<int>(link.range.start)},
                                 {u"end"_s, static_cast<int>(link.range.end)},
                                 {u"address"_s, link.address}});
    return links;
}

int NoteCardViewModel::highlightStart() const {
    // Without a highlight both start and end are 0, which the view reads as an empty range.
    return m_currentHighlightRange ? static_cast<int>(m_currentHighlightRange->start) : 0;
}

int NoteCardViewModel::highlightEnd() const {
    return m_currentHighlightRange ? static_cast<int>(m_currentHighlightRange->end) : 0;
}

bool NoteCardViewModel::showsViewFullTranscript() {
    return prefersDetailPage() && hasFinalText() && !isCardWorking();
}

bool NoteCardViewModel::fadesInFinalText() const {
    return m_showedPlaceholder && m_observed.isTranscriptionOwner && !m_reduceMotion;
}

void NoteCardViewModel::stop() {
    // This also asks whether the transcription can be cancelled, which stopTranscription itself
    // does not test.
    if (canStopTranscription())
        stopTranscription();
}

void NoteCardViewModel::openDetail() {
    if (m_services.onShowDetailedView)
        m_services.onShowDetailedView();
}

void NoteCardViewModel::openLink(const QString& address) {
    const std::optional<double> seconds = segmentLinkTime(address);
    // An address that holds no time, or a negative one, is ignored.
    if (seconds && *seconds >= 0)
        playFromTimestamp(*seconds);
}

void NoteCardViewModel::setObservedValue(const QVariant& observed) {
    // A value of another type is ignored; converting it anyway would give a default snapshot and
    // overwrite the real one.
    if (observed.canConvert<MessageBubbleObservedState>())
        setObserved(observed.value<MessageBubbleObservedState>());
}
