/*
 * Turns the model loading state into the texts, flags and button area that a loading view binds
 * to. Two paths feed it: the ticker's progress signal reaches only refreshProgress, while the
 * signals of the state and the model manager reach refresh, which reads its inputs anew. Both
 * compare against the stored value first, so a notification goes out only for a real change. The
 * actions run the other way: retry and redownload check the stored flags, then call the models
 * state. They set no field themselves, so the view learns the outcome through those same signals.
 */
#include "ui/mainwindow/ModelLoadingViewModel.h"

#include "state/ProgressTicker.h"
#include "state/VirevidState.h"
#include "core/Log.h"
#include "models/ModelCatalogue.h"
#include "models/manager/ModelManager.h"
#include "state/models/ModelsState.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kModelLoadingTag = u"ModelLoadingView";

// The finite test has to come first, because std::clamp hands NaN back unchanged. 1.2 becomes 1
// and -0.1 becomes 0, but infinity becomes 0, not 1.
double drawableProgress(double progress) {
    return std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
}

} // namespace

QString modelLoadingPercentText(double fraction) {
    if (!std::isfinite(fraction))
        return {};
    const QLocale locale;
    return locale.toString(fraction * 100, 'f', 0) + locale.percent();
}

// Only the downloading kind carries a percentage. The kinds with no step under way leave the
// switch and read as a re-download at 0 percent, so the line is never empty.
QString redownloadStatusText(const ModelInstallationState& state) {
    switch (state.kind) {
    case ModelInstallationState::Kind::downloading:
        return kModelRedownloadingText.text().arg(modelLoadingPercentText(drawableProgress(state.progress)));
    case ModelInstallationState::Kind::extracting: return kModelExtractingText.text();
    case ModelInstallationState::Kind::verifying: return kModelVerifyingText.text();
    case ModelInstallationState::Kind::notInstalled:
    case ModelInstallationState::Kind::installed:
    case ModelInstallationState::Kind::failed: break;
    }
    return kModelRedownloadingText.text().arg(modelLoadingPercentText(0));
}

// The phase's help is asked for first and wins even on a first or slow load, so the two hints
// never appear together.
std::optional<QString> modelLoadingHintText(ModelLoadDiagnosticPhase phase, bool isFirstTime, bool isTakingLong) {
    if (std::optional<QString> help = modelLoadDiagnosticPhaseGuidanceText(phase))
        return help;
    if (isFirstTime || isTakingLong)
        return kModelLoadingFirstTimeHint.text();
    return std::nullopt;
}

QString modelLoadingProgressAccessibilityValue(double progress) {
    if (!std::isfinite(progress) || progress <= 0)
        return {};
    return modelLoadingPercentText(drawableProgress(progress));
}

// Dereferences the state's progress ticker, so it must exist before this object is built. State,
// manager and ticker are kept as references and have to live as long as this object uses them.
ModelLoadingViewModel::ModelLoadingViewModel(VirevidState& state, ModelManager& models, QObject* parent)
    : QObject(parent), m_state(state), m_models(models), m_ticker(*state.progressTicker) {
    connect(&m_ticker, &ProgressTicker::modelLoadingProgressChanged, this, &ModelLoadingViewModel::refreshProgress);
    for (auto signal : {&VirevidState::isModelLoadedChanged, &VirevidState::modelLoadTakingLongChanged,
                        &VirevidState::modelLoadDiagnosticPhaseChanged, &VirevidState::modelLoadErrorChanged,
                        &VirevidState::modelLoadDiskSpaceNoticeChanged, &VirevidState::isRetryingModelLoadChanged,
                        &VirevidState::virevidModelNeedingRedownloadChanged,
                        &VirevidState::isRedownloadingVirevidModelChanged, &VirevidState::currentModelChanged})
        connect(&m_state, signal, this, &ModelLoadingViewModel::refresh);
    // The re-download status is read from the manager's install state, so its signals must lead to
    // refresh too; otherwise the percentage would wait for an unrelated state change.
    connect(&m_models, &ModelManager::largeTurboStateChanged, this, &ModelLoadingViewModel::refresh);
    connect(&m_models, &ModelManager::smallStateChanged, this, &ModelLoadingViewModel::refresh);
    // The connections report only later changes, so the current values are read once here.
    refreshProgress();
    refresh();
}

// Stores before it emits, so a slot that calls the getter sees the new value. Equality is exact,
// which is why progress must not be NaN: NaN differs from itself and would emit on each tick.
template <typename T>
void ModelLoadingViewModel::assign(T& field, T value, void (ModelLoadingViewModel::*changed)()) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

// Both values come from one reading of the ticker. A step from 0.421 to 0.424 moves the bar but
// leaves the accessibility text at 42%, so only progressChanged is emitted.
void ModelLoadingViewModel::refreshProgress() {
    const double progress = m_ticker.modelLoadingProgress();
    assign(m_progress, drawableProgress(progress), &ModelLoadingViewModel::progressChanged);
    assign(m_progressAccessibilityValue, modelLoadingProgressAccessibilityValue(progress),
           &ModelLoadingViewModel::progressAccessibilityValueChanged);
}

void ModelLoadingViewModel::refresh() {
    const std::optional<QString> error = m_state.modelLoadError();
    const ModelLoadDiagnosticPhase phase = m_state.modelLoadDiagnosticPhase();
    // The flag is kept apart from the text because an empty error and no error both give an empty
    // errorText.
    assign(m_isFailed, error.has_value(), &ModelLoadingViewModel::isFailedChanged);
    assign(m_errorText, error.value_or(QString()), &ModelLoadingViewModel::errorTextChanged);
    assign(m_statusText, modelLoadDiagnosticPhaseLoadingText(phase), &ModelLoadingViewModel::statusTextChanged);

    const std::optional<QString> hint =
        modelLoadingHintText(phase, m_state.isModelFirstTimeLoad(), m_state.modelLoadTakingLong());
    // Presence and text have separate signals: going from none to a hint emits both, replacing one
    // hint by another emits only hintTextChanged. The field is set before either signal.
    if (hint != m_hint) {
        const bool had = m_hint.has_value();
        m_hint = hint;
        if (had != m_hint.has_value())
            Q_EMIT hasHintChanged();
        Q_EMIT hintTextChanged();
    }
    const std::optional<QString> warning = m_state.models().activeModelLoadDiskSpaceNotice();
    if (warning != m_diskSpaceWarning) {
        const bool had = m_diskSpaceWarning.has_value();
        m_diskSpaceWarning = warning;
        if (had != m_diskSpaceWarning.has_value())
            Q_EMIT hasDiskSpaceWarningChanged();
        Q_EMIT diskSpaceWarningChanged();
    }
    assign(m_isRetrying, m_state.isRetryingModelLoad(), &ModelLoadingViewModel::isRetryingChanged);

    const std::optional<VirevidModel> offered = m_state.models().virevidModelRedownloadCandidate();
    // A running re-download counts only while a candidate is offered. That also makes the
    // dereference on the next line valid, since redownloading implies that offered holds a model.
    const bool redownloading = offered && m_state.isRedownloadingVirevidModel();
    const QString status = redownloading ? redownloadStatusText(m_models.virevidState(*offered)) : QString();
    ActionArea area = ActionArea::Retry;
    if (offered)
        area = redownloading ? ActionArea::RedownloadProgress : ActionArea::RetryAndRedownload;
    // Set before the area, so a view that switches to the progress line on actionAreaChanged
    // already finds its text.
    assign(m_redownloadStatus, status, &ModelLoadingViewModel::redownloadStatusChanged);
    assign(m_actionArea, area, &ModelLoadingViewModel::actionAreaChanged);
}

QString ModelLoadingViewModel::retryButtonTitle() const {
    return kModelRetryButtonTitle.text();
}

QString ModelLoadingViewModel::redownloadButtonTitle() const {
    return kModelRedownloadButtonTitle.text();
}

// Ignored while a retry runs. Exceptions end here in a log line, because this is called from QML
// and Qt does not support exceptions passing through its event handling.
void ModelLoadingViewModel::retry() {
    if (m_isRetrying)
        return;
    try {
        m_state.models().retryModelLoad();
    } catch (...) {
        logLine(kModelLoadingTag, u"Model load retry failed unexpectedly"_s);
    }
}

// The area test covers two cases at once: no model is offered, or its re-download already runs.
void ModelLoadingViewModel::redownload() {
    if (m_isRetrying || m_actionArea != ActionArea::RetryAndRedownload)
        return;
    try {
        m_state.models().requestVirevidModelRedownload();
    } catch (...) {
        logLine(kModelLoadingTag, u"Model re-download failed unexpectedly"_s);
    }
}
