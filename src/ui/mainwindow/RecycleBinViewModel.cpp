/*
 * Turns the page's requests into library and playback calls and reports back through dialogs.
 * Restoring starts at once, while deleting a note and emptying the bin first go through present(),
 * whose callback leads to answer() and from there to the work. Each of the three jobs is a
 * coroutine that nobody awaits: a flag is raised before it starts, lowered when it ends, and a
 * notice follows if there is something to tell. The same flags block a second start and feed
 * canEmpty().
 */
#include "ui/mainwindow/RecycleBinViewModel.h"

#include "state/VirevidState.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "platform/dialogs/DialogService.h"
#include "ui/mainwindow/RecycleBinActions.h"
#include "ui/mainwindow/RecycleBinTexts.h"
#include "state/recording/RecordingState.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The confirming button of a confirmation; the cancel button comes second.
constexpr int kConfirmButton = 0;
// Escape presses it, and it is the default, so Return never deletes.
constexpr int kCancelButton = 1;

// The error has to be non-null, as std::current_exception() is inside a catch block. Rethrowing is
// the way to get at its type; whatever is not a std::exception is logged as "unknown error".
void logFailure(QStringView operation, const std::exception_ptr& error) {
    QString detail = u"unknown error"_s;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        detail = QString::fromUtf8(thrown.what());
    } catch (...) {
    }
    logLine(u"RecycleBin", u"%1 failed: %2"_s.arg(operation, detail));
}

} // namespace

QString RecycleBinAlert::identity() const {
    switch (kind) {
    case Kind::deleteConfirmation:
        return u"delete-"_s + messageId.toString(QUuid::WithoutBraces).toUpper();
    case Kind::notice:
        return u"notice-"_s + text;
    case Kind::emptyConfirmation:
        return u"empty"_s;
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return {};
}

RecycleBinViewModel::RecycleBinViewModel(VirevidState& state, RecycleBinActions& actions, Clock& clock,
                                         DialogService& dialogs, QObject* parent)
    : QObject(parent), m_state(state), m_actions(actions), m_dialogs(dialogs),
      m_messages(std::make_unique<RecycleBinMessageListModel>(state, actions, clock)) {
    // Taken before the signals are connected, so that the first change is compared with the real
    // starting count and not with 0.
    m_count = m_messages->count();
    connect(m_messages.get(), &RecycleBinMessageListModel::countChanged, this,
            &RecycleBinViewModel::countMayHaveChanged);
    connect(m_messages.get(), &RecycleBinMessageListModel::busyNotesChanged, this,
            &RecycleBinViewModel::updateCanEmpty);
}

RecycleBinViewModel::~RecycleBinViewModel() = default;

int RecycleBinViewModel::count() const {
    return m_messages->count();
}

QString RecycleBinViewModel::countText() const {
    return RecycleBinTexts::kMessageCount.text(count());
}

// Computed afresh on each call, whereas m_canEmpty holds the value last announced. The number of
// notes plays no part, so an empty bin alone does not make it false.
bool RecycleBinViewModel::canEmpty() const {
    return !m_isEmptying && !m_messages->hasBusyNotes();
}

QString RecycleBinViewModel::navigationItemTitle() {
    return RecycleBinTexts::kNavigationItem.text();
}

QString RecycleBinViewModel::backTitle() {
    return RecycleBinTexts::kBackToSettings.text();
}

QString RecycleBinViewModel::retentionText() {
    return RecycleBinTexts::kRetention.text();
}

QString RecycleBinViewModel::emptyTitle() {
    return RecycleBinTexts::kEmptyButton.text();
}

QString RecycleBinViewModel::emptyStateText() {
    return RecycleBinTexts::kEmptyState.text();
}

QString RecycleBinViewModel::restoreTitle() {
    return RecycleBinTexts::kRestore.text();
}

QString RecycleBinViewModel::deleteForeverTitle() {
    return RecycleBinTexts::kDeleteForever.text();
}

QString RecycleBinViewModel::playTooltip() {
    return RecycleBinTexts::kPlayTooltip.text();
}

QString RecycleBinViewModel::stopTooltip() {
    return RecycleBinTexts::kStopTooltip.text();
}

void RecycleBinViewModel::refresh() {
    m_messages->refresh();
}

void RecycleBinViewModel::togglePlayback(const QString& messageId) {
    const QUuid id = QUuid::fromString(messageId);
    // QUuid::fromString gives a null id for text it cannot parse, so malformed ids end here too.
    if (id.isNull() || m_messages->isBusy(id))
        return;
    // Checked before the note is looked up, so the playing note can be stopped even when the list
    // no longer holds it.
    if (m_state.currentlyPlayingMessageID() == id) {
        m_state.recording().stopPlayback();
        return;
    }
    const std::shared_ptr<Message> note = m_messages->noteOf(id);
    if (!note)
        return;
    // Whether it started shows in the playing note; a refusal shows nothing here.
    m_state.recording().playAudioForMessage(*note, true);
}

void RecycleBinViewModel::restore(const QString& messageId) {
    const QUuid id = QUuid::fromString(messageId);
    if (id.isNull() || m_messages->isBusy(id))
        return;
    // The check for a committed deletion may throw. That counts as a failed restore, and no
    // restore is started.
    try {
        const std::shared_ptr<Message> note = m_messages->noteOf(id);
        // A note that is not listed skips this refusal and still goes to restoreFromRecycleBin,
        // whose answer then decides.
        if (note && m_actions.hasCommittedPermanentDeletion(*note)) {
            presentNotice(kRestoreRefusedCommittedDeletionText.text());
            return;
        }
    } catch (...) {
        logFailure(u"restore", std::current_exception());
        presentNotice(kRestoreFailedText.text());
        return;
    }
    // Restores share the busy mark with permanent deletions, so canEmpty() is false during a
    // restore as well. The mark must come before the call: a QCoro task runs at once up to its
    // first suspension and may even finish there, and a mark set afterwards would then never be
    // cleared.
    m_messages->setBusy(id, true);
    runRestore(this, id);
}

// Static, with parameters taken by value: they live in the coroutine's frame and stay valid after
// the caller has returned. Until the first suspension the caller is still on the stack, so self
// can be used unchecked there.
QCoro::Task<> RecycleBinViewModel::runRestore(QPointer<RecycleBinViewModel> self, QUuid id) {
    bool restored = false;
    try {
        QCoro::Task<bool> restoring = self->m_actions.restoreFromRecycleBin(id);
        restored = co_await std::move(restoring);
    } catch (...) {
        // restored stays false, so an exception and a refusal by the library end in the same
        // notice.
        logFailure(u"restore", std::current_exception());
    }
    // The view model may have been destroyed during the wait; the QPointer is then null and
    // nothing of it may be touched.
    if (!self)
        co_return;
    self->m_messages->setBusy(id, false);
    if (!restored)
        self->presentNotice(kRestoreFailedText.text());
}

void RecycleBinViewModel::deleteForever(const QString& messageId) {
    const QUuid id = QUuid::fromString(messageId);
    if (id.isNull() || m_messages->isBusy(id))
        return;
    present(RecycleBinAlert::deleteConfirmation(id));
}

void RecycleBinViewModel::emptyRecycleBin() {
    if (!canEmpty())
        return;
    present(RecycleBinAlert::emptyConfirmation());
}

// Builds the dialog for the alert, records it as the active one and returns without waiting; the
// answer arrives through the callback.
void RecycleBinViewModel::present(const RecycleBinAlert& alert) {
    AlertSpec spec;
    switch (alert.kind) {
    case RecycleBinAlert::Kind::deleteConfirmation:
        spec.title = RecycleBinTexts::kDeleteConfirmationTitle.text();
        spec.message = RecycleBinTexts::kDeleteConfirmationMessage.text();
        // The order has to match kConfirmButton and kCancelButton, because answer() sees only the
        // index of the button.
        spec.buttons = {RecycleBinTexts::kDeleteAction.text(), RecycleBinTexts::cancelButtonTitle()};
        spec.style = AlertSpec::Style::warning;
        spec.destructiveButtonIndex = kConfirmButton;
        spec.escapeButtonIndex = kCancelButton;
        break;
    case RecycleBinAlert::Kind::emptyConfirmation:
        spec.title = RecycleBinTexts::kEmptyConfirmationTitle.text();
        spec.message = RecycleBinTexts::kEmptyConfirmationMessage.text();
        spec.buttons = {RecycleBinTexts::kEmptyAction.text(), RecycleBinTexts::cancelButtonTitle()};
        spec.style = AlertSpec::Style::warning;
        spec.destructiveButtonIndex = kConfirmButton;
        spec.escapeButtonIndex = kCancelButton;
        break;
    case RecycleBinAlert::Kind::notice:
        spec.title = RecycleBinTexts::kNoticeTitle.text();
        spec.message = alert.text;
        spec.buttons = {RecycleBinTexts::kOK.text()};
        spec.style = AlertSpec::Style::informational;
        break;
    }
    // One dialog at a time: the newest is the active one. An older one the
    // desktop still shows keeps its own answer, since nothing here can take
    // a dialog away once shown.
    m_activeAlert = alert;
    // Tells the answers of overlapping dialogs apart. If alert 2 is shown while alert 1 is open,
    // an answer to 1 carries generation 1, differs from the current 2 and leaves m_activeAlert
    // alone; the answer to 2 clears it.
    const quint64 generation = ++m_alertGeneration;
    QPointer<RecycleBinViewModel> self(this);
    // The alert is captured by copy, since callers pass temporaries that are gone by the time of
    // the answer.
    m_dialogs.showAlert(spec, [self, alert, generation](int button) {
        if (self)
            self->answer(alert, generation, button);
    });
}

void RecycleBinViewModel::answer(const RecycleBinAlert& alert, quint64 generation, int button) {
    // Only the record of the active dialog depends on the generation; a confirmation in an older
    // dialog is still carried out below.
    if (generation == m_alertGeneration)
        m_activeAlert.reset();
    if (button != kConfirmButton)
        return;
    switch (alert.kind) {
    case RecycleBinAlert::Kind::deleteConfirmation:
        startPermanentDeletion(alert.messageId);
        break;
    case RecycleBinAlert::Kind::emptyConfirmation:
        startEmptying();
        break;
    case RecycleBinAlert::Kind::notice:
        break;
    }
}

void RecycleBinViewModel::presentNotice(const QString& text) {
    present(RecycleBinAlert::notice(text));
}

void RecycleBinViewModel::showOutcome(PermanentDeletionOutcome outcome) {
    // An outcome without a user text ends silently.
    if (const std::optional<QString> text = permanentDeletionOutcomeUserText(outcome))
        presentNotice(*text);
}

void RecycleBinViewModel::startPermanentDeletion(const QUuid& id) {
    // A second confirmation of a deletion that already runs.
    if (m_messages->isBusy(id))
        return;
    // Marked before the start for the same reason as in restore().
    m_messages->setBusy(id, true);
    runPermanentDeletion(this, id);
}

void RecycleBinViewModel::startEmptying() {
    // Two confirmations can be open at once; the second one to be confirmed finds the emptying
    // under way and is dropped.
    if (m_isEmptying)
        return;
    setEmptying(true);
    runEmptying(this);
}

QCoro::Task<> RecycleBinViewModel::runPermanentDeletion(QPointer<RecycleBinViewModel> self, QUuid id) {
    // Also the result when the deletion throws, so a failure is logged and then shown as whatever
    // text this outcome has.
    PermanentDeletionOutcome outcome = PermanentDeletionOutcome::unchanged;
    try {
        QCoro::Task<PermanentDeletionOutcome> deletion = self->m_actions.deleteFromRecycleBinPermanently(id);
        outcome = co_await std::move(deletion);
    } catch (...) {
        logFailure(u"permanent deletion", std::current_exception());
    }
    if (!self)
        co_return;
    self->m_messages->setBusy(id, false);
    self->showOutcome(outcome);
}

QCoro::Task<> RecycleBinViewModel::runEmptying(QPointer<RecycleBinViewModel> self) {
    PermanentDeletionOutcome outcome = PermanentDeletionOutcome::unchanged;
    try {
        QCoro::Task<PermanentDeletionOutcome> emptying = self->m_actions.emptyRecycleBin();
        outcome = co_await std::move(emptying);
    } catch (...) {
        logFailure(u"emptying the Recycle Bin", std::current_exception());
    }
    if (!self)
        co_return;
    // Lowered before the outcome is shown, so the page is usable again while the notice is still
    // open.
    self->setEmptying(false);
    self->showOutcome(outcome);
}

void RecycleBinViewModel::setEmptying(bool emptying) {
    if (m_isEmptying == emptying)
        return;
    // Stored before the signal, because a binding reads isEmptying again while the signal is being
    // delivered.
    m_isEmptying = emptying;
    Q_EMIT isEmptyingChanged();
    updateCanEmpty();
}

// Called whenever one of the two inputs of canEmpty() changes, and signals only if the result
// does. When an emptying ends while a note is still busy, the result stays false and nothing is
// emitted.
void RecycleBinViewModel::updateCanEmpty() {
    const bool can = canEmpty();
    if (can == m_canEmpty)
        return;
    m_canEmpty = can;
    Q_EMIT canEmptyChanged();
}

void RecycleBinViewModel::countMayHaveChanged() {
    const int before = m_count;
    m_count = count();
    if (before == m_count)
        return;
    Q_EMIT countChanged();
    // isEmpty changes only when the count leaves or reaches 0: 0 to 3 emits both signals, 3 to 2
    // only countChanged.
    if ((before == 0) != (m_count == 0))
        Q_EMIT isEmptyChanged();
}
