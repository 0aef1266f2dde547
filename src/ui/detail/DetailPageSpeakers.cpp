/*
 * Runs the speaker side of one note's detail page: identification, recovery of lost media, speaker
 * edits and their undo. Changes in the diarization manager and the app state arrive at notify and
 * leave as `changed`, by way of the page once attachPage has supplied one. A run goes from
 * runSpeakerIdentification, which may ask first, through beginRun to the detached
 * performSpeakerIdentification, and ends in finishSpeakerIdentification or failWith. A media
 * recovery ends in finishMediaStep, which starts such a run when it worked. What the button and
 * popover show is computed afresh from the note, the services and the page on each call.
 */
#include "ui/detail/DetailPageSpeakers.h"

#include "core/Error.h"
#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "import/VideoUtils.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "meeting/store/MeetingTranscript.h"
#include "platform/accessibility/Announcer.h"
#include "platform/dialogs/DialogService.h"
#include "recognition/catalog/ASRBackend.h"
#include "speakers/DiarizationManager.h"
#include "speakers/DiarizationNoteHost.h"
#include "speakers/SpeakerTimestampPreparation.h"
#include "speakers/alignment/SpeakerEditGuard.h"
#include "speakers/store/SpeakerModelInstallation.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/import/MediaImportState.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/detail/DetailMenuTexts.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/DetailSpeakerPresentation.h"
#include "ui/detail/DetailSpeakerTexts.h"
#include "ui/detail/DetailTextHelpers.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "ui/speakerview/SpeakerChipEdits.h"
#include "ui/speakerview/SpeakerMoves.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"
#include "ui/speakerview/SpeakerUndoToastModifier.h"


using namespace Qt::Literals::StringLiterals;
namespace presentation = DetailSpeakerPresentation;

namespace {

constexpr QStringView kSpeakerTag = u"Speaker";

// Prefers the text written for users when the exception is one of the program's own errors and has
// one; otherwise the exception's what() is read as UTF-8.
QString failureText(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error); ours && !ours->userText().isEmpty())
        return ours->userText();
    return QString::fromUtf8(error.what());
}

// The outcome of a step on the note's media: the failure's text (empty for
// an error without one), or none when it worked.
QCoro::Task<std::optional<QString>> mediaStepFailure(QCoro::Task<void> step) {
    std::optional<QString> failure;
    try {
        // The task is a by-value parameter, so the coroutine's frame owns it for as long as the
        // wait lasts.
        co_await std::move(step);
    } catch (const std::exception& error) {
        failure = failureText(error);
    } catch (...) {
        // An empty string is still a failure: callers test whether the optional holds a value, not
        // whether its text is empty.
        failure = QString();
    }
    co_return failure;
}

// The reverse of the switch in popoverAction(), needed because the title function takes the
// presentation's own enum. A new action has to be added to both switches.
DetailSpeakerPresentation::PopoverAction presentedAction(DetailPageSpeakers::PopoverAction action) {
    using Shown = DetailSpeakerPresentation::PopoverAction;
    switch (action) {
    case DetailPageSpeakers::ProgressAction:
        return Shown::progress;
    case DetailPageSpeakers::LocateVideoAction:
        return Shown::locateVideo;
    case DetailPageSpeakers::RestoreVideoAction:
        return Shown::restoreVideoAudio;
    case DetailPageSpeakers::LocateAudioAction:
        return Shown::locateAudio;
    case DetailPageSpeakers::RetryAction:
        return Shown::retry;
    case DetailPageSpeakers::NoAction:
        break;
    }
    return Shown::none;
}

} // namespace

// The initialisers of the toast and the re-run menu already read m_services and m_note, so those
// two members have to be declared before them, and the note must not be null.
DetailPageSpeakers::DetailPageSpeakers(Services services, std::shared_ptr<Message> note, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_note(std::move(note)),
      m_undoToast(makeUndoToast({})),
      m_rerunMenu(std::make_unique<SpeakerRerunMenu>(m_note->sourceType() == MessageSourceType::meeting, true,
                                                     [this](std::optional<int> count) {
                                                         // The menu is asked again at the moment of the
                                                         // choice, so a choice that arrives after the re-run
                                                         // was closed does nothing. The lambda reads
                                                         // m_rerunMenu when called, by which time the member
                                                         // is set.
                                                         if (!m_rerunMenu->isDisabled())
                                                             runSpeakerIdentification(count, true);
                                                     })) {
    // Whatever the page or the manager changes may open or close the re-run.
    connect(this, &DetailPageSpeakers::changed, this,
            [this] { m_rerunMenu->setIsDisabled(!m_page || !m_page->speakerRerunEnabled()); });
    // These signals go to notify and not straight to `changed`, so that listeners on an attached
    // page's speakerChanged hear of them too.
    DiarizationManager* manager = &m_services.diarization;
    connect(manager, &DiarizationManager::stateChanged, this, &DetailPageSpeakers::notify);
    connect(manager, &DiarizationManager::activeMessageIDChanged, this, &DetailPageSpeakers::notify);
    connect(manager, &DiarizationManager::stateMessageIDChanged, this, &DetailPageSpeakers::notify);
    connect(&m_services.state, &VirevidState::isTranscribingChanged, this, &DetailPageSpeakers::notify);
    connect(&m_services.state, &VirevidState::isRecordingChanged, this, &DetailPageSpeakers::notify);
}

DetailPageSpeakers::~DetailPageSpeakers() = default;

// An identification run of this note takes the toast away.
std::unique_ptr<SpeakerUndoToastModifier> DetailPageSpeakers::makeUndoToast(const QString& logContext) {
    // The log context travels with the toast's callback, so an undo is logged under the view whose
    // toast offered it.
    auto toast = std::make_unique<SpeakerUndoToastModifier>(
        m_services.timers, m_services.announcer,
        [this, logContext](const SpeakerEditUndo& undo) { undoSpeakerEdit(undo, logContext); });
    SpeakerUndoToastModifier* made = toast.get();
    const auto dismiss = [this, made] {
        made->setDismissWhen(m_services.diarization.activeMessageID() == m_note->id());
    };
    // The toast is the connection's context object, so the connection ends with the toast and the
    // plain pointer in the lambda is not used after that.
    connect(&m_services.diarization, &DiarizationManager::activeMessageIDChanged, made, dismiss);
    // The signal reports later changes; this first call covers a run of the note that is already
    // active when the toast is made.
    dismiss();
    return toast;
}

// Builds a second speaker view with its own rows and undo toast, separate from the page's
// m_undoToast. The callbacks hold this object by plain pointer, so the caller must not keep using
// the view after this object is gone.
DetailPageSpeakers::SpeakerView DetailPageSpeakers::makeSpeakerView(const QString& logContext) {
    SpeakerView view;
    view.undoToast = makeUndoToast(logContext);
    view.rows = std::make_unique<SpeakerTranscriptViewModel>(
        SpeakerTranscriptViewModel::Services{m_services.state.services().speakerAlignment, &m_services.timers}, m_note);
    // The wiring stores the toast's address. That address stays valid when the view is returned,
    // because moving a unique_ptr does not move the object it owns.
    wireSpeakerEdits(*view.rows, *view.undoToast);
    return view;
}

// Connects without looking for an earlier connection, so it is meant to be called once for a page;
// a second call would deliver each change twice.
void DetailPageSpeakers::attachPage(DetailedTranscriptionViewModel& page) {
    m_page = &page;
    // The page's own speaker and layout changes reach the label and popover.
    connect(&page, &DetailedTranscriptionViewModel::speakerChanged, this, &DetailPageSpeakers::changed);
    connect(&page, &DetailedTranscriptionViewModel::pageChanged, this, &DetailPageSpeakers::changed);
    // The constructor's handler waits for the next `changed`, and attaching emits none, so the
    // menu is brought up to date here.
    m_rerunMenu->setIsDisabled(!page.speakerRerunEnabled());
    if (SpeakerTranscriptViewModel* view = page.speakerTranscript())
        wireSpeakerEdits(*view, *m_undoToast);
}

// The speaker view's renames, merges and moves go through the diarization
// manager, which saves the library; each saved edit comes back as the undo
// toast's record. Edits are blocked while the note's speakers are being
// identified or its text transcribed.
void DetailPageSpeakers::wireSpeakerEdits(SpeakerTranscriptViewModel& view, SpeakerUndoToastModifier& undoToast) {
    // Sets the present state first, since the connection below acts on later changes alone. With
    // the view as context object, the connection goes when the view does.
    view.setEditsBlocked(speakerEditsBlocked());
    connect(this, &DetailPageSpeakers::changed, &view, [this, &view] { view.setEditsBlocked(speakerEditsBlocked()); });
    // The merge callback keeps this reference, so the alignment service has to outlive the view's
    // host.
    const SpeakerAlignment& alignment = m_services.state.services().speakerAlignment;
    // The host is filled by position: rename, merge, move, then the receiver of the undo record.
    // The last one keeps a plain pointer to the toast, which therefore has to live as long as the
    // view can still report edits.
    view.chipEdits()->setHost({
        [this](const QString& speakerId, const QString& name) {
            return m_services.diarization.renameSpeaker(m_note, m_services.notes, speakerId, name);
        },
        [this, &alignment](const QString& speakerId, const QString& targetId) {
            return m_services.diarization.mergeSpeakers(m_note, m_services.notes, alignment, speakerId, targetId);
        },
        [this](const QList<DiarizationManagerAlignedSegment>& pieces, const QString& targetId) {
            return applySpeakerMove(pieces, targetId);
        },
        [toast = &undoToast](const SpeakerEditUndo& undo) { toast->setUndo(undo); },
    });
    // Moves made here and moves made from a chip share applySpeakerMove and the same toast, so
    // both are saved and undone alike.
    view.speakerMoves()->setHost({
        [this](const QList<DiarizationManagerAlignedSegment>& pieces, const QString& targetId) {
            return applySpeakerMove(pieces, targetId);
        },
        [toast = &undoToast](const SpeakerEditUndo& undo) { toast->setUndo(undo); },
    });
    // While a rename popover is open the page's keys leave the player alone
    // and no speaker re-run can be asked for.
    SpeakerChipEdits* edits = view.chipEdits();
    connect(edits, &SpeakerChipEdits::renameChanged, this, [this, edits] {
        if (m_page)
            m_page->setRenamingSpeaker(edits->isRenaming());
    });
}

// The page tells its views; the page's signal comes back here as `changed`.
void DetailPageSpeakers::notify() {
    // One signal is emitted, not both: attachPage links the page's speakerChanged to `changed`, so
    // emitting the two here would notify this object's listeners twice.
    if (m_page)
        Q_EMIT m_page->speakerChanged();
    else
        Q_EMIT changed();
}

// A zero-millisecond timer puts the action off until the current call has returned. The action may
// hold `this` plainly because `this` is handed to the timer as its context.
void DetailPageSpeakers::later(std::function<void()> action) {
    m_later.start(m_services.timers, std::chrono::milliseconds(0), this, std::move(action));
}

// --- What the button and popover show -----------------------------------------------------

SpeakerLabelCapability DetailPageSpeakers::capability() const {
    // Without a page the speaker view counts as not showing.
    const bool showing = m_page && m_page->showSpeakerView();
    return SpeakerLabelCapability::resolve(*m_note, m_services.diarization, m_services.state.isTranscribing(),
                                           m_services.state.isRecording(), m_isPreparingSpeakerTimestamps, showing,
                                           m_services.speakerModel, m_services.media);
}

// Resolves the same capability as above, but with the caller's word on whether a speaker view is
// showing, for views the page's own flag does not describe.
SpeakerLabelCapabilityState DetailPageSpeakers::capabilityState(bool showSpeakerView) const {
    return SpeakerLabelCapability::resolve(*m_note, m_services.diarization, m_services.state.isTranscribing(),
                                           m_services.state.isRecording(), m_isPreparingSpeakerTimestamps,
                                           showSpeakerView, m_services.speakerModel, m_services.media)
        .state;
}

namespace {

presentation::PageState pageStateOf(const DetailedTranscriptionViewModel* page, double width) {
    presentation::PageState state;
    state.pageWidth = width;
    // Without a page the remaining fields keep their defaults. speakerModelRuns is not filled
    // here; popoverAction() sets it itself.
    if (page) {
        state.isRestoringSpeakerMedia = page->isRestoringSpeakerMedia();
        state.isSearching = page->isSearching();
        state.isBulkEditMode = page->isBulkEditMode();
        state.speakerActionErrorMessage = page->speakerActionErrorMessage();
    }
    return state;
}

} // namespace

DetailPageSpeakers::LabelKind DetailPageSpeakers::labelKind() const {
    // The capability is resolved again on each call and nothing is cached, so a displayed value is
    // current only if it is read again after `changed`.
    switch (presentation::labelKind(capability().state, pageStateOf(m_page, m_pageWidth))) {
    case presentation::LabelKind::symbol:
        return SymbolLabel;
    case presentation::LabelKind::progressLabel:
        return ProgressLabel;
    case presentation::LabelKind::ring:
        return RingLabel;
    }
    return SymbolLabel;
}

QString DetailPageSpeakers::labelSymbol() const {
    return presentation::labelSymbol(capability().state);
}

QVariant DetailPageSpeakers::progressTextVariant() const {
    return SpeakerProgressText::toVariant(presentation::progressText(capability().state, pageStateOf(m_page, m_pageWidth)));
}

QVariant DetailPageSpeakers::progressVariant() const {
    const std::optional<double> progress = presentation::managerProgress(m_services.diarization.state());
    // An invalid QVariant means that there is no progress figure, which keeps it apart from a real
    // progress of 0.0.
    return progress ? QVariant(*progress) : QVariant();
}

bool DetailPageSpeakers::allowsText() const {
    return presentation::progressLabelAllowsText(pageStateOf(m_page, m_pageWidth));
}

QString DetailPageSpeakers::accessibilityValue() const {
    return presentation::accessibilityValue(capability().state, m_services.diarization.state(),
                                            pageStateOf(m_page, m_pageWidth));
}

std::optional<QString> DetailPageSpeakers::percentText() const {
    return presentation::percentText(m_services.diarization.state(),
                                     presentation::progressText(capability().state, pageStateOf(m_page, m_pageWidth)));
}

void DetailPageSpeakers::setPageWidth(double width) {
    // Without this check, a layout that reports the same width again would emit `changed` and
    // could set off another round of layout.
    if (width == m_pageWidth)
        return;
    m_pageWidth = width;
    Q_EMIT changed();
}

QString DetailPageSpeakers::capabilityPopoverText() const {
    return presentation::popoverMessage(capability(), isVideoSource(*m_note), pageStateOf(m_page, m_pageWidth));
}

DetailPageSpeakers::PopoverAction DetailPageSpeakers::popoverAction() const {
    presentation::PageState page = pageStateOf(m_page, m_pageWidth);
    // The choice of action also depends on whether the speaker model can run here, so this flag
    // has to be set before the switch below asks for the action.
    page.speakerModelRuns = m_services.diarization.canRunSpeakerModel();
    switch (presentation::popoverAction(capability(), isVideoSource(*m_note),
                                        m_note->sourceType() == MessageSourceType::meeting, page)) {
    case presentation::PopoverAction::none:
        return NoAction;
    case presentation::PopoverAction::progress:
        return ProgressAction;
    case presentation::PopoverAction::locateVideo:
        return LocateVideoAction;
    case presentation::PopoverAction::restoreVideoAudio:
        return RestoreVideoAction;
    case presentation::PopoverAction::locateAudio:
        return LocateAudioAction;
    case presentation::PopoverAction::retry:
        return RetryAction;
    }
    return NoAction;
}

QString DetailPageSpeakers::popoverActionTitle() const {
    // Title and effect both come from popoverAction(), which triggerPopoverAction asks as well, so
    // the button is named after what a press would do in the same state.
    return presentation::popoverActionTitle(presentedAction(popoverAction()));
}

bool DetailPageSpeakers::audioAvailable() const {
    return TranscriptMediaAvailability::resolve(*m_note, m_services.media).audio.kind ==
           TranscriptAudioAvailability::Kind::available;
}

void DetailPageSpeakers::setPreparing(bool preparing) {
    // Repeated values end here, so listeners are told just when preparation starts or stops.
    if (preparing == m_isPreparingSpeakerTimestamps)
        return;
    m_isPreparingSpeakerTimestamps = preparing;
    notify();
}

// --- Runs ----------------------------------------------------------------------------------

void DetailPageSpeakers::startSpeakerIdentification(std::optional<int> expectedSpeakers, bool isRerun) {
    // Takes the same path as the re-run menu, so a start from outside also meets the question
    // about the user's edits.
    runSpeakerIdentification(expectedSpeakers, isRerun);
}

bool DetailPageSpeakers::meetingNeedsRetranscribeHint() const {
    if (m_note->sourceType() != MessageSourceType::meeting || !m_note->meetingSessionID() ||
        !m_services.meetingSegments)
        return false;
    const std::optional<ASRBackend> backend = asrBackendFromRaw(m_services.state.activeBackend());
    // Just a recognised backend other than parakeet rules the hint out; a backend name that cannot
    // be read leaves the decision to the segments.
    if (backend && *backend != ASRBackend::parakeet)
        return false;
    const std::optional<QList<TranscriptSegment>> segments = m_services.meetingSegments(*m_note->meetingSessionID());
    // A session without stored segments gives no hint, since nothing shows that its timings are
    // missing.
    return segments && remoteSegmentsLackSentenceTimings(*segments);
}

void DetailPageSpeakers::runSpeakerIdentification(std::optional<int> speakerCount, bool isRerun) {
    const SpeakerRerunConfirmation::Snapshot snapshot = SpeakerRerunConfirmation::snapshotOf(*m_note);
    // Runs at once when there is nothing to lose or when the user has already agreed to lose
    // exactly these edits. For example, after a confirmed run that failed, a retry does not ask
    // again, but one more typed name makes the snapshot differ and brings the question back.
    if (!SpeakerRerunConfirmation::hasUserSpeakerEdits(snapshot) || m_confirmedSnapshot == snapshot) {
        beginRun(speakerCount, isRerun);
        return;
    }
    logLine(kSpeakerTag, u"re-run confirmation required: would reset "_s +
                             QString::number(SpeakerRerunConfirmation::typedNameCount(snapshot)) +
                             u" typed name(s), "_s + QString::number(snapshot.overrides.size()) +
                             u" label correction(s)"_s);
    const bool hint = meetingNeedsRetranscribeHint();
    if (hint)
        logLine(kSpeakerTag, u"re-run confirmation: meeting has no sentence timings, suggesting Re-Transcribe first"_s);
    AlertSpec alert;
    alert.title = DetailMenuTexts::kRerunSpeakers.text();
    alert.message = SpeakerRerunConfirmation::warningText(hint);
    // The names and corrections are lost on a re-run: Escape and Return cancel.
    alert.buttons = {DetailMenuTexts::kRerunSpeakers.text(), DetailMenuTexts::kCancel.text()};
    alert.style = AlertSpec::Style::warning;
    // Both indexes point into the button list above and have to follow any change in its order;
    // the callback below also relies on 0 being the re-run.
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    // The alert and the run's parameters are captured by value because this function has returned
    // by the time the action runs.
    later([this, alert, snapshot, speakerCount, isRerun] {
        m_services.dialogs.showAlert(alert, [self = QPointer<DetailPageSpeakers>(this), snapshot, speakerCount,
                                             isRerun](int button) {
            if (!self)
                return;
            // Whatever answer is not the re-run button counts as a cancel and leaves the note as
            // it was.
            if (button != 0) {
                logLine(kSpeakerTag, u"re-run cancelled by user: speaker names unchanged"_s);
                return;
            }
            // Remembers the state the warning described, not the state at the time of the answer,
            // so edits made while the alert was open still count as unconfirmed for a later run.
            self->m_confirmedSnapshot = snapshot;
            self->beginRun(speakerCount, isRerun);
        });
    });
}

void DetailPageSpeakers::beginRun(std::optional<int> speakerCount, bool isRerun) {
    // The offered undo refers to labels that the run is about to replace, so it is withdrawn
    // before the run starts.
    m_undoToast->setUndo(std::nullopt);
    if (m_page)
        m_page->setSpeakerActionErrorMessage(std::nullopt);
    // Pending edits are written out before the run, because the coroutine starts reading the note
    // during the call below.
    InFlightEditFlusher::shared().flushAll();
    performSpeakerIdentification(QPointer<DetailPageSpeakers>(this), speakerCount, isRerun);
}

// A detached task: it holds the page part weakly and checks it after every
// wait; the manager and the note host outlive every page.
QCoro::Task<void> DetailPageSpeakers::performSpeakerIdentification(QPointer<DetailPageSpeakers> self,
                                                                   std::optional<int> speakerCount, bool isRerun) {
    try {
        // The shared pointer keeps the note alive across the waits even when the page goes. The
        // two references are taken now because `self` may be null after a wait.
        std::shared_ptr<Message> note = self->m_note;
        DiarizationManager& manager = self->m_services.diarization;
        DiarizationNoteHost& notes = self->m_services.notes;
        // A run that would be refused anyway needs no timed lines: asking
        // first keeps a note from being transcribed again in vain.
        if (needsSpeakerTimestampRebuild(*note) && !manager.runRefusal(*note, notes)) {
            // Feeds the capability through m_isPreparingSpeakerTimestamps, so the button can show
            // the preparation before the manager itself has anything to report.
            self->setPreparing(true);
            QCoro::Task<SpeakerTimestampOutcome> preparing = prepareSpeakerTimestamps(note, notes);
            const SpeakerTimestampOutcome outcome = co_await std::move(preparing);
            if (!self)
                co_return;
            // Cleared before the outcome is looked at, so that a failure popover does not open on
            // a capability that still says "preparing".
            self->setPreparing(false);
            // No text means the timed lines are there, and the run goes on to the identification
            // below.
            if (const std::optional<QString> text = speakerTimestampFailureText(outcome)) {
                self->failWith(text, *text);
                co_return;
            }
        }
        QCoro::Task<bool> identifying = manager.identifySpeakers(note, notes, speakerCount, isRerun);
        const bool ok = co_await std::move(identifying);
        if (!self)
            co_return;
        if (ok) {
            // The confirmation is used up by a run that worked: names typed on the new result need
            // a question of their own.
            self->m_confirmedSnapshot.reset();
            self->later([page = self.data()] { page->finishSpeakerIdentification(); });
            co_return;
        }
        const DiarizationManagerState state = manager.state();
        // A run that ended without success and without the failed state closes quietly, with no
        // popover and no announcement.
        if (state.kind != DiarizationManagerState::Kind::failed)
            co_return;
        // When the note's audio is not available, the page gets no error text, so the popover is
        // not tied to the manager's message; the announcement still carries it.
        self->failWith(self->audioAvailable() ? std::optional<QString>(state.message) : std::nullopt, state.message);
    } catch (const std::exception& error) {
        // Nothing awaits this detached task, so exceptions have to end here; they are logged and
        // not shown.
        logLine(u"DetailedTranscriptionView: speaker identification ended unexpectedly: "_s +
                QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"DetailedTranscriptionView: speaker identification ended unexpectedly"_s);
    }
}

// `text` is what the page shows and may be absent; `announced` is what VoiceOver speaks. They
// differ when the manager failed and the audio is not available.
void DetailPageSpeakers::failWith(const std::optional<QString>& text, const QString& announced) {
    if (m_page) {
        // The text is set before the popover opens, so it does not appear with an earlier message.
        m_page->setSpeakerActionErrorMessage(text);
        m_page->setShowSpeakerCapabilityPopover(true);
    }
    if (m_services.announcer)
        announceForVoiceOver(*m_services.announcer, speakerIdentificationAnnouncementText(false, announced),
                             AnnouncementPriority::high);
}

void DetailPageSpeakers::finishSpeakerIdentification() {
    // A run can report success and leave the note without attribution; then there is no speaker
    // view to switch to and nothing to announce.
    if (!m_note->hasSpeakerAttribution())
        return;
    if (m_page) {
        m_page->setSpeakerActionErrorMessage(std::nullopt);
        // A page without the speaker view keeps its paragraphs.
        if (m_services.showsSpeakerView)
            m_page->setShowSpeakerView(true);
    }
    if (m_services.announcer)
        announceForVoiceOver(*m_services.announcer, speakerIdentificationAnnouncementText(true, std::nullopt),
                             AnnouncementPriority::high);
}

void DetailPageSpeakers::toggleSpeakerView() {
    if (!hasSpeakerTranscript(*m_note)) {
        logLine(u"Diarization", u"Ignored speaker-view toggle without an existing result for message "_s +
                                    StoredJson::uuidText(m_note->id()));
        return;
    }
    if (!m_page || !m_services.showsSpeakerView)
        return;
    // Edits still in progress belong to the view that is about to be replaced, so they are flushed
    // before the switch.
    InFlightEditFlusher::shared().flushAll();
    // A video note leaving the speaker view also leaves bulk editing. This has to come before the
    // switch below, because the condition reads which view is showing now.
    if (isVideoSource(*m_note) && m_page->showSpeakerView() && m_page->isBulkEditMode())
        m_page->toggleBulkEditMode();
    m_page->setShowSpeakerView(!m_page->showSpeakerView());
}

// --- The popover's buttons and the recovery of lost media ----------------------------------

void DetailPageSpeakers::triggerPopoverAction() {
    // Read before the popover is closed, so the action is the one that applied at the press and
    // not one resolved after the page has changed.
    const PopoverAction action = popoverAction();
    if (m_page)
        m_page->setShowSpeakerCapabilityPopover(false);
    switch (action) {
    case LocateVideoAction:
        locateSpeakerVideo();
        return;
    case RestoreVideoAction:
        restoreSpeakerVideoAudio();
        return;
    case LocateAudioAction:
        locateSpeakerAudio();
        return;
    case RetryAction:
        // Passes no speaker count and is not marked as a re-run, yet it still goes through the
        // confirmation when the note has speaker edits.
        runSpeakerIdentification(std::nullopt, false);
        return;
    case NoAction:
    case ProgressAction:
        return;
    }
}

void DetailPageSpeakers::retrySpeakerIdentification() {
    if (m_page)
        m_page->setShowSpeakerCapabilityPopover(false);
    runSpeakerIdentification(std::nullopt, false);
}

void DetailPageSpeakers::locateSpeakerAudio() {
    FilePanelSpec panel;
    panel.title = DetailSpeakerTexts::kLocateAudio.text();
    panel.message = DetailSpeakerTexts::kLocateAudioGuidance.text();
    panel.fileNamePatterns = VideoUtils::audioFileNamePatterns();
    panel.multipleSelection = false;
    m_services.dialogs.chooseFiles(panel, [self = QPointer<DetailPageSpeakers>(this)](QList<QUrl> files) {
        // A panel closed without a choice gives an empty list and changes nothing. The weak
        // pointer covers a page part that went away while the panel was open.
        if (self && !files.isEmpty())
            relinkSpeakerAudio(self, files.constFirst());
    });
}

void DetailPageSpeakers::locateSpeakerVideo() {
    FilePanelSpec panel;
    panel.title = DetailSpeakerTexts::kLocateVideo.text();
    panel.message = DetailSpeakerTexts::kLocateVideoGuidance.text();
    panel.fileNamePatterns = VideoUtils::videoFileNamePatterns();
    panel.multipleSelection = false;
    m_services.dialogs.chooseFiles(panel, [self = QPointer<DetailPageSpeakers>(this)](QList<QUrl> files) {
        // Nothing was claimed while the panel was open, as the user might have cancelled it;
        // `false` tells the coroutine to claim the restore itself.
        if (self && !files.isEmpty())
            restoreSpeakerAudioFromVideo(self, files.constFirst(), false);
    });
}

void DetailPageSpeakers::restoreSpeakerVideoAudio() {
    if (!m_page || m_page->isRestoringSpeakerMedia())
        return;
    // Claimed at the press, before the coroutine runs, so a second press returns at the check
    // above. `true` is then passed on, as the coroutine would otherwise take this claim for
    // another restore and stop.
    m_page->setRestoringSpeakerMedia(true);
    m_page->setSpeakerActionErrorMessage(std::nullopt);
    restoreSpeakerAudioFromVideo(QPointer<DetailPageSpeakers>(this), std::nullopt, true);
}

QCoro::Task<void> DetailPageSpeakers::relinkSpeakerAudio(QPointer<DetailPageSpeakers> self, QUrl url) {
    // `self` is used here before any wait, so the caller has to check it first, as the panel's
    // callback does.
    QCoro::Task<std::optional<QString>> relinking =
        mediaStepFailure(self->m_services.state.mediaImport().relinkTranscriptAudio(self->m_note, url));
    const std::optional<QString> failure = co_await std::move(relinking);
    if (self && self->m_page)
        self->finishMediaStep(failure);
}

// A failed step explains itself in the popover; one that worked identifies
// the speakers.
void DetailPageSpeakers::finishMediaStep(const std::optional<QString>& failure) {
    // Needs a page, which both callers check after their wait. Without a failure this line also
    // clears the message of an earlier attempt.
    m_page->setSpeakerActionErrorMessage(failure);
    if (failure)
        m_page->setShowSpeakerCapabilityPopover(true);
    else
        runSpeakerIdentification(std::nullopt, false);
}

// `guarded`: the button's press has already claimed the restore.
QCoro::Task<void> DetailPageSpeakers::restoreSpeakerAudioFromVideo(QPointer<DetailPageSpeakers> self,
                                                                   std::optional<QUrl> url, bool guarded) {
    if (!self || !self->m_page)
        co_return;
    if (!guarded) {
        if (self->m_page->isRestoringSpeakerMedia())
            co_return;
        self->m_page->setRestoringSpeakerMedia(true);
        self->m_page->setSpeakerActionErrorMessage(std::nullopt);
    }
    // mediaStepFailure hands an exception back as a value, so the lines after the wait also run
    // for a failed restore and the claim is released.
    QCoro::Task<std::optional<QString>> restoring =
        mediaStepFailure(self->m_services.state.mediaImport().restoreMissingVideoAudio(self->m_note, url));
    const std::optional<QString> failure = co_await std::move(restoring);
    if (!self || !self->m_page)
        co_return;
    self->finishMediaStep(failure);
    // Released last: the follow-up run has been started, or its question queued, before another
    // restore can be claimed.
    self->m_page->setRestoringSpeakerMedia(false);
}

// --- Undo ----------------------------------------------------------------------------------

const std::optional<SpeakerEditUndo>& DetailPageSpeakers::speakerUndo() const {
    return m_undoToast->undo();
}

// Puts an edit reported from outside into the page's own toast, where speakerUndo() then finds it.
void DetailPageSpeakers::speakerEditUndoable(const SpeakerEditUndo& undo) {
    m_undoToast->setUndo(undo);
}

QCoro::Task<bool> DetailPageSpeakers::applySpeakerMove(const QList<DiarizationManagerAlignedSegment>& pieces,
                                                       const QString& targetSpeakerId) {
    // This is a plain function that passes the manager's task on, not a coroutine, so it adds no
    // frame that would hold on to the reference parameters.
    return m_services.diarization.applySpeakerMove(m_note, m_services.notes, m_services.state.services().speakerAlignment,
                                                   pieces, targetSpeakerId);
}

bool DetailPageSpeakers::speakerEditsBlocked() const {
    // The answer is computed and not stored; the wired views ask again on `changed`, so a change
    // that affects it has to reach that signal to take effect there.
    return isSpeakerEditingBlocked(m_note->id(), m_services.diarization.activeMessageID(),
                                   m_services.notes.isMessageBeingReTranscribed(m_note->id()));
}

void DetailPageSpeakers::undoSpeakerEdit(const SpeakerEditUndo& undo, const QString& logContext) {
    // Left to run: the restore never throws, and the page may go before its save answers.
    logUndoOnceAnswered(SpeakerEditUndo::restore(undo, m_note, m_services.notes, m_services.diarization),
                        undo.kind.logText(), m_note->id(), logContext);
}

QCoro::Task<> DetailPageSpeakers::logUndoOnceAnswered(QCoro::Task<SpeakerEditUndo::RestoreOutcome> restoring,
                                                      QString kind, QUuid noteID, QString logContext) {
    // The parameters are taken by value and no member is used after this wait, because the page
    // and the undo record may be gone when the answer comes.
    const SpeakerEditUndo::RestoreOutcome outcome = co_await std::move(restoring);
    // A context "popover" adds " (popover)" after the note's id; the page's own toast has an empty
    // context and adds nothing.
    const QString where = logContext.isEmpty() ? QString() : u" ("_s + logContext + u')';
    logLine(u"SpeakerEdit", u"Undo "_s + kind + u" for message "_s + StoredJson::uuidText(noteID) + where + u": "_s +
                                speakerEditRestoreOutcomeText(outcome));
}
