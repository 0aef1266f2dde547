/*
 * Derives a Display from the section's inputs and keeps the two in step: setInputs() swaps both,
 * then signals property by property what changed. displayFor() is where state, selection and
 * availability are weighed, and the getters and most actions rely on its result. Clicks run
 * callbacks from the inputs and alter nothing here; the card changes when the section hands in a
 * new set. A change of installation state is also passed to the announcer.
 */
#include "ui/speechmodels/ModelCardViewModel.h"

#include "platform/workspace/Workspace.h"
#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "ui/design/RunFromCopy.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/speechmodels/ModelCardTexts.h"

#include <algorithm>
#include <cmath>
#include <utility>

using Kind = ModelInstallationState::Kind;

namespace {

bool isWorkingState(const ModelInstallationState& state) {
    return state.kind == Kind::extracting || state.kind == Kind::verifying;
}

} // namespace

// Members are initialised in declaration order, so m_inputs must be declared before m_display,
// which is computed from it. Nothing is announced here: a card made in the middle of a download is
// silent until its state changes.
ModelCardViewModel::ModelCardViewModel(ModelCardServices services, ModelCardInputs inputs, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_inputs(std::move(inputs)),
      m_display(displayFor(m_inputs)) {}

// Depends on the inputs alone, so setInputs() can compare an old and a new result field by field.
// Fields that a case leaves alone keep their defaults.
ModelCardViewModel::Display ModelCardViewModel::displayFor(const ModelCardInputs& inputs) {
    Display display;
    const ModelInstallationState& state = inputs.installationState;
    switch (state.kind) {
    case Kind::downloading:
        display.badgeText = ModelCardTexts::downloadPercentText(state.progress);
        display.badgeTone = Accent;
        display.downloadSpeedText = inputs.downloadSpeed;
        display.trailingControl = CancelButton;
        display.slotHelp = ModelCardTexts::kCancel.text();
        display.isDownloading = true;
        // Clamped for the bar, so 1.02 is drawn as 1.0. The soft edge uses the clamped value and
        // is off at exactly 0 and 1.
        display.progress = std::clamp(state.progress, 0.0, 1.0);
        display.showsSoftEdge = display.progress > 0 && display.progress < 1;
        break;
    case Kind::failed:
        display.badgeText = ModelCardTexts::kFailed.text();
        display.badgeTone = Error;
        display.trailingControl = RetryButton;
        display.slotHelp = ModelCardTexts::kRetry.text();
        break;
    case Kind::verifying:
    case Kind::extracting: {
        const LocalizedText& text =
            state.kind == Kind::verifying ? ModelCardTexts::kVerifying : ModelCardTexts::kExtracting;
        display.badgeText = text.text();
        display.badgeTone = Accent;
        display.trailingControl = Spinner;
        display.slotHelp = text.text();
        display.isWorking = true;
        break;
    }
    case Kind::notInstalled:
        display.trailingControl = DownloadButton;
        display.slotHelp = inputs.hasRetainedDownload ? ModelCardTexts::kRetry.text() : ModelCardTexts::kDownload.text();
        break;
    // In use wins over deletion. A bundled model, or one without onDelete, keeps the default
    // trailing control.
    case Kind::installed:
        if (inputs.isSelected) {
            display.trailingControl = InUseMark;
        } else if (!inputs.isBundled && inputs.onDelete) {
            display.trailingControl = DeleteButton;
            display.slotHelp = ModelCardTexts::kDeleteModel.text();
        }
        break;
    }
    // Comes after the switch so that it overrides the control chosen there. Badge and progress
    // stay as they were set.
    if (inputs.unavailableReason) {
        display.trailingControl = Reason;
        display.slotHelp.clear();
    }
    // Must agree with tap(): installed selects, failed or not installed downloads, and those two
    // count only if there is a download to run.
    display.isTappable = !inputs.unavailableReason &&
                         (state.kind == Kind::installed ||
                          ((state.kind == Kind::failed || state.kind == Kind::notInstalled) && inputs.onDownload));
    // Does not look at unavailableReason, so an installed model that cannot be used here can still
    // be revealed and deleted from the menu.
    if (!inputs.isBundled) {
        display.offersShowInFinder = state.kind == Kind::downloading || isWorkingState(state) ||
                                     state.kind == Kind::installed;
        display.offersDelete = state.kind == Kind::installed && !inputs.isSelected && inputs.onDelete;
    }
    return display;
}

void ModelCardViewModel::setInputs(ModelCardInputs inputs) {
    // Both members are replaced before the first signal, so a handler that reads another property
    // already gets the new value.
    const ModelCardInputs old = std::exchange(m_inputs, std::move(inputs));
    const Display oldDisplay = std::exchange(m_display, displayFor(m_inputs));

    if (old.displayName != m_inputs.displayName)
        Q_EMIT titleChanged();
    if (old.modelDescription != m_inputs.modelDescription)
        Q_EMIT modelDescriptionChanged();
    if (old.approximateSize != m_inputs.approximateSize)
        Q_EMIT approximateSizeChanged();
    if (old.isBundled != m_inputs.isBundled)
        Q_EMIT isBundledChanged();
    if (old.isSelected != m_inputs.isSelected)
        Q_EMIT isSelectedChanged();
    if (old.unavailableReason != m_inputs.unavailableReason)
        Q_EMIT unavailableReasonChanged();
    if (oldDisplay.badgeText != m_display.badgeText)
        Q_EMIT badgeTextChanged();
    if (oldDisplay.badgeTone != m_display.badgeTone)
        Q_EMIT badgeToneChanged();
    if (oldDisplay.downloadSpeedText != m_display.downloadSpeedText)
        Q_EMIT downloadSpeedTextChanged();
    if (oldDisplay.trailingControl != m_display.trailingControl)
        Q_EMIT trailingControlChanged();
    if (oldDisplay.slotHelp != m_display.slotHelp)
        Q_EMIT slotHelpChanged();
    if (oldDisplay.isDownloading != m_display.isDownloading)
        Q_EMIT isDownloadingChanged();
    if (oldDisplay.progress != m_display.progress)
        Q_EMIT progressChanged();
    if (oldDisplay.showsSoftEdge != m_display.showsSoftEdge)
        Q_EMIT showsSoftEdgeChanged();
    if (oldDisplay.isTappable != m_display.isTappable)
        Q_EMIT isTappableChanged();
    // The two menu entries share one signal, sent once even if both change.
    if (oldDisplay.offersShowInFinder != m_display.offersShowInFinder ||
        oldDisplay.offersDelete != m_display.offersDelete)
        Q_EMIT menuChanged();
    // The glow pulses only from a change into the working states, so a card
    // made while the model is already being unpacked glows without pulsing
    // until the state next enters or leaves them.
    if (oldDisplay.isWorking != m_display.isWorking) {
        // Going from extracting to verifying leaves isWorking true, so the pulse runs on without a
        // new signal. Leaving both states sets it to false.
        Q_EMIT isWorkingChanged();
        m_isPulsing = m_display.isWorking;
        Q_EMIT isPulsingChanged();
    }

    // Compares the state and not the texts: a new name or selection alone is not announced.
    if (!(old.installationState == m_inputs.installationState))
        m_services.announcer.announceModelDownloadEvent(m_inputs.installationState, m_inputs.displayName);
}

QString ModelCardViewModel::bundledBadgeText() const {
    return ModelCardTexts::kBundledBadge.text();
}

QString ModelCardViewModel::descriptionHelp() const {
    return asrLanguageBenchmarkCaption();
}

// Empty for the controls that are not buttons, such as the spinner or the in-use mark.
QString ModelCardViewModel::slotButtonSymbol() const {
    switch (m_display.trailingControl) {
    case CancelButton:
        return QStringLiteral("stop.circle");
    case RetryButton:
        return QStringLiteral("arrow.clockwise.circle.fill");
    case DownloadButton:
        return QStringLiteral("arrow.down.circle.fill");
    case DeleteButton:
        return QStringLiteral("trash");
    default:
        return {};
    }
}

ModelCardViewModel::SlotTint ModelCardViewModel::slotButtonTint() const {
    switch (m_display.trailingControl) {
    case RetryButton:
        return Warning;
    case DownloadButton:
        return Primary;
    // Covers the cancel and delete buttons, and the controls that have no button to tint.
    default:
        return Secondary;
    }
}

QString ModelCardViewModel::showInFinderText() const {
    return ModelCardTexts::kShowInFileManager.text();
}

QString ModelCardViewModel::deleteText() const {
    return ModelCardTexts::kDelete.text();
}

void ModelCardViewModel::tap() {
    if (m_inputs.unavailableReason)
        return;
    switch (m_inputs.installationState.kind) {
    case Kind::installed:
        // The callback lives in m_inputs, which setInputs() replaces. One that leads back there
        // would destroy the function while it runs, hence runFromCopy for the callbacks held in
        // the inputs.
        runFromCopy(m_inputs.onSelect);
        break;
    case Kind::failed:
    case Kind::notInstalled:
        runFromCopy(m_inputs.onDownload);
        break;
    default:
        break;
    }
}

void ModelCardViewModel::activateSlotButton() {
    // Goes by the control on show. With an unavailableReason that is Reason, so the call does
    // nothing.
    switch (m_display.trailingControl) {
    case CancelButton:
        // Belongs to the services, which setInputs() leaves alone, so it is called directly.
        if (m_services.cancelDownload)
            m_services.cancelDownload();
        break;
    case RetryButton:
    case DownloadButton:
        runFromCopy(m_inputs.onDownload);
        break;
    case DeleteButton:
        runFromCopy(m_inputs.onDelete);
        break;
    default:
        break;
    }
}

void ModelCardViewModel::showInFinder() {
    // Checked again here, so a call while the menu does not offer the entry has no effect.
    if (!m_display.offersShowInFinder)
        return;
    if (m_inputs.onShowInFinder)
        runFromCopy(m_inputs.onShowInFinder);
    else
        m_services.workspace.openFolder(m_services.speechModelsDirectory());
}

void ModelCardViewModel::deleteFromMenu() {
    // offersDelete already implies an installed model that is neither bundled nor selected, and an
    // onDelete that is not empty.
    if (m_display.offersDelete)
        runFromCopy(m_inputs.onDelete);
}
