/*
 * Derives what a model card shows from its inputs and passes the user's clicks on to callbacks.
 * The constructor and setInputs both run the inputs through displayFor, which maps the
 * installation state to one Display value. setInputs then compares the old and new values and
 * signals just the properties that differ. The click handlers check that same Display before they
 * run a callback, so a click the current state does not offer does nothing. Download, select and
 * delete callbacks come with the inputs, while cancelling and opening the folder go through the
 * services.
 */
#include "ui/llm/LLMModelCardViewModel.h"

#include "platform/workspace/Workspace.h"
#include "ui/design/RunFromCopy.h"
#include "ui/llm/LLMModelTexts.h"
#include "ui/speechmodels/ModelCardTexts.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using Kind = LLMInstallationState::Kind;

namespace {

// A progress that is NaN or infinite shows as 0, and 1.3 shows as 1.
double shownProgress(double progress) {
    return std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
}

} // namespace

// The display is built from m_inputs because the parameter has already been moved from; m_inputs
// must therefore be declared before m_display.
LLMModelCardViewModel::LLMModelCardViewModel(LLMModelCardServices services, LLMModelCardInputs inputs,
                                             QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_inputs(std::move(inputs)),
      m_display(displayFor(m_inputs)) {}

// Reads nothing but its argument. A field that a case does not set keeps the default of Display,
// so a new state starts with whatever those defaults offer until it gets a case of its own.
LLMModelCardViewModel::Display LLMModelCardViewModel::displayFor(const LLMModelCardInputs& inputs) {
    Display display;
    const LLMInstallationState& state = inputs.state;
    switch (state.kind) {
    case Kind::notDownloaded:
        display.action = DownloadButton;
        // A download that can be resumed changes the label alone: the action stays DownloadButton,
        // and with it the symbol and the callback.
        display.actionText =
            inputs.hasResumableDownload ? ModelCardTexts::kRetry.text() : ModelCardTexts::kDownload.text();
        break;
    case Kind::downloading:
        // Set first, since the percent text and the soft edge below are computed from the cleaned
        // value.
        display.progress = shownProgress(state.progress);
        display.statusText = ModelCardTexts::downloadPercentText(display.progress);
        display.statusTone = Accent;
        display.downloadSpeedText = inputs.downloadSpeed;
        display.action = CancelButton;
        display.actionText = ModelCardTexts::kCancel.text();
        display.isDownloading = true;
        // The soft edge needs a partly filled bar, so it is off at exactly 0 and 1.
        display.showsSoftEdge = display.progress > 0 && display.progress < 1;
        display.offersShowInFinder = true;
        break;
    case Kind::failed:
        display.statusText = ModelCardTexts::kFailed.text();
        display.statusTone = Error;
        display.action = RetryButton;
        display.actionText = ModelCardTexts::kRetry.text();
        display.isFailed = true;
        display.failureText = state.error;
        break;
    case Kind::verifying:
        display.statusText = ModelCardTexts::kVerifying.text();
        display.statusTone = Accent;
        // A note, not a button: activateAction ignores it and actionSymbol has no symbol for it.
        display.action = VerifyingNote;
        display.actionText = ModelCardTexts::kVerifying.text();
        display.isVerifying = true;
        display.offersShowInFinder = true;
        break;
    case Kind::installed:
        display.statusText = ModelCardTexts::kModelInstalled.text();
        display.statusTone = Accent;
        display.action = InstalledButtons;
        // Stopping makes sense just for the model in use, so an installed but unselected card has
        // no stop button.
        display.showsStopButton = inputs.isSelected;
        display.isTappable = true;
        display.offersShowInFinder = true;
        display.offersDelete = true;
        break;
    }
    return display;
}

// A model field newly shown on the card has to be compared here too, or a change to it alone will
// not emit modelChanged.
bool LLMModelCardViewModel::sameModel(const LLMModel& a, const LLMModel& b) {
    // The model's equality is its id alone; the card shows the other fields.
    return a.id == b.id && a.displayName == b.displayName && a.isRecommended == b.isRecommended &&
           a.descriptionKey == b.descriptionKey && a.memoryHintKey == b.memoryHintKey &&
           a.expectedByteCount == b.expectedByteCount;
}

// Both members are replaced before the first signal, so a slot that reads several properties sees
// the new state throughout. Progress going from 0.41 to 0.42 emits progressChanged but neither
// actionChanged nor menuChanged. Replaced callbacks take effect without a signal.
void LLMModelCardViewModel::setInputs(LLMModelCardInputs inputs) {
    const LLMModelCardInputs old = std::exchange(m_inputs, std::move(inputs));
    const Display oldDisplay = std::exchange(m_display, displayFor(m_inputs));

    if (!sameModel(old.model, m_inputs.model))
        Q_EMIT modelChanged();
    if (old.isSelected != m_inputs.isSelected)
        Q_EMIT isSelectedChanged();
    if (oldDisplay.statusText != m_display.statusText || oldDisplay.statusTone != m_display.statusTone)
        Q_EMIT statusChanged();
    if (oldDisplay.downloadSpeedText != m_display.downloadSpeedText)
        Q_EMIT downloadSpeedTextChanged();
    if (oldDisplay.action != m_display.action || oldDisplay.actionText != m_display.actionText)
        Q_EMIT actionChanged();
    if (oldDisplay.showsStopButton != m_display.showsStopButton)
        Q_EMIT showsStopButtonChanged();
    if (oldDisplay.isDownloading != m_display.isDownloading)
        Q_EMIT isDownloadingChanged();
    // Comparing doubles directly works because shownProgress lets no NaN through; a NaN differs
    // from itself and would signal on each call.
    if (oldDisplay.progress != m_display.progress)
        Q_EMIT progressChanged();
    if (oldDisplay.showsSoftEdge != m_display.showsSoftEdge)
        Q_EMIT showsSoftEdgeChanged();
    if (oldDisplay.isTappable != m_display.isTappable)
        Q_EMIT isTappableChanged();
    if (oldDisplay.offersShowInFinder != m_display.offersShowInFinder ||
        oldDisplay.offersDelete != m_display.offersDelete)
        Q_EMIT menuChanged();
    // A second failure with another message signals too, although the card was already failed.
    if (oldDisplay.isFailed != m_display.isFailed || oldDisplay.failureText != m_display.failureText)
        Q_EMIT failureChanged();
    // The breathing follows each change into or out of verification, never
    // the state the card is made in: a card first shown while verifying
    // glows at its low opacities without breathing.
    if (oldDisplay.isVerifying != m_display.isVerifying) {
        Q_EMIT isVerifyingChanged();
        // Written after isVerifyingChanged, so a slot on that signal still reads the previous
        // pulsing value; isPulsingChanged announces the new one.
        m_isPulsing = m_display.isVerifying;
        Q_EMIT isPulsingChanged();
    }
}

QString LLMModelCardViewModel::recommendedText() {
    return LLMModelTexts::kRecommended.text();
}

QString LLMModelCardViewModel::modelDescription() const {
    return LLMModelTexts::textForKey(m_inputs.model.descriptionKey);
}

// Counts decimal gigabytes, rounded to the nearest whole one: 4,683,000,000 bytes read "~5 GB".
QString LLMModelCardViewModel::sizeText() const {
    const double gigabytes = static_cast<double>(m_inputs.model.expectedByteCount) / 1e9;
    return u"~"_s + QString::number(std::llround(gigabytes)) + u" GB"_s;
}

QString LLMModelCardViewModel::memoryHint() const {
    return LLMModelTexts::textForKey(m_inputs.model.memoryHintKey);
}

// The model's name is added so that a screen reader can tell the delete buttons of several cards
// apart.
QString LLMModelCardViewModel::deleteAccessibleName() const {
    return deleteText() + u", "_s + m_inputs.model.displayName;
}

QString LLMModelCardViewModel::actionSymbol() const {
    switch (m_display.action) {
    case DownloadButton:
        return u"arrow.down.circle.fill"_s;
    case CancelButton:
        return u"xmark.circle.fill"_s;
    case RetryButton:
        return u"arrow.clockwise.circle.fill"_s;
    // The verifying note and the installed buttons have no single symbol, so they get an empty
    // name.
    default:
        return {};
    }
}

QString LLMModelCardViewModel::stopText() {
    return LLMModelTexts::kDeactivate.text();
}

QString LLMModelCardViewModel::stopHelp() {
    return LLMModelTexts::kDeactivateHelp.text();
}

QString LLMModelCardViewModel::deleteText() {
    return ModelCardTexts::kDelete.text();
}

QString LLMModelCardViewModel::showInFinderText() {
    return ModelCardTexts::kShowInFileManager.text();
}

// Only an installed model can be tapped. The callback belongs to m_inputs, which setInputs
// replaces, so it is run through runFromCopy instead of being called on the member.
void LLMModelCardViewModel::tap() {
    if (m_display.isTappable)
        runFromCopy(m_inputs.onToggleSelect);
}

void LLMModelCardViewModel::activateAction() {
    switch (m_display.action) {
    case CancelButton:
        runFromCopy(m_services.cancelDownload);
        break;
    // A first download, a resumed one and a retry after a failure share one callback.
    case DownloadButton:
    case RetryButton:
        runFromCopy(m_inputs.onDownload);
        break;
    default:
        break;
    }
}

// Uses the same toggle as tap; the check for the stop button, shown just while the model is
// selected, makes it act as a deselect here.
void LLMModelCardViewModel::stopUsing() {
    if (m_display.showsStopButton)
        runFromCopy(m_inputs.onToggleSelect);
}

// Runs the delete callback directly, so any question to the user has to come from the callback or
// the caller.
void LLMModelCardViewModel::requestDelete() {
    if (m_display.action == InstalledButtons)
        runFromCopy(m_inputs.onDelete);
}

// Opens the models folder as a whole, not this model's own files. The folder is asked for at each
// click, and an unset modelsDirectory makes the click do nothing.
void LLMModelCardViewModel::showInFinder() {
    if (m_display.offersShowInFinder && m_services.modelsDirectory)
        m_services.workspace.openFolder(m_services.modelsDirectory());
}

// Checked again on the click, since the state can change while the menu is open.
void LLMModelCardViewModel::deleteFromMenu() {
    if (m_display.offersDelete)
        runFromCopy(m_inputs.onDelete);
}
