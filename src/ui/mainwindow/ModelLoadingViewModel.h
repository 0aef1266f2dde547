#pragma once

#include "core/LocalizedText.h"
#include "models/ModelLoadDiagnosticPhase.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ModelManager;
class ProgressTicker;
class VirevidState;
struct ModelInstallationState;

inline constexpr LocalizedText kModelLoadingFirstTimeHint{
    "ModelLoadingView", "model_loading_first_time_hint", "Model loading preparation hint",
    "The first load prepares the model for this computer and can take a minute."};
inline constexpr LocalizedText kModelRetryButtonTitle{"ModelLoadingView", "model_retry_button",
                                                      "Retry button for model loading", "Retry"};
inline constexpr LocalizedText kModelRedownloadButtonTitle{
    "ModelLoadingView", "model_redownload_button", "Re-download the Virevid model whose files are damaged",
    "Re-download"};
inline constexpr LocalizedText kModelRedownloadingText{"ModelLoadingView", "model_redownloading",
                                                       "Re-downloading the model. %@ = percent",
                                                       "Re-downloading\u2026 %1"};
inline constexpr LocalizedText kModelExtractingText{"ModelLoadingView", "model_extracting", "Extracting",
                                                    "Extracting\u2026"};
inline constexpr LocalizedText kModelVerifyingText{"ModelLoadingView", "model_verifying", "Verifying",
                                                   "Verifying\u2026"};

// A fraction as the locale's whole percentage ("43%"); empty for a fraction
// that is not a finite number.
QString modelLoadingPercentText(double fraction);
// The status line of a running re-download, by the model's install state.
QString redownloadStatusText(const ModelInstallationState& state);
// The one hint under the status line: the phase's own help, else the
// first-time hint while the load is a first one or slow; none otherwise.
std::optional<QString> modelLoadingHintText(ModelLoadDiagnosticPhase phase, bool isFirstTime, bool isTakingLong);
// The status line's accessibility value: the percentage once the load has
// progressed, empty before.
QString modelLoadingProgressAccessibilityValue(double progress);

// What the home screen shows instead of the note list until the active
// backend's model is loaded: progress, the phase's texts, the disk-space
// warning, and after a failure the error with Retry and, for a damaged
// Virevid model, Re-download. Follows VirevidState, its progress ticker and
// the model manager; progress ticks change only this view model. GUI thread.
class ModelLoadingViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString progressAccessibilityValue READ progressAccessibilityValue NOTIFY
                   progressAccessibilityValueChanged)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY isFailedChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool hasHint READ hasHint NOTIFY hasHintChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY hintTextChanged)
    Q_PROPERTY(bool hasDiskSpaceWarning READ hasDiskSpaceWarning NOTIFY hasDiskSpaceWarningChanged)
    Q_PROPERTY(QString diskSpaceWarning READ diskSpaceWarning NOTIFY diskSpaceWarningChanged)
    Q_PROPERTY(bool isRetrying READ isRetrying NOTIFY isRetryingChanged)
    Q_PROPERTY(ActionArea actionArea READ actionArea NOTIFY actionAreaChanged)
    Q_PROPERTY(QString redownloadStatus READ redownloadStatus NOTIFY redownloadStatusChanged)
    Q_PROPERTY(QString retryButtonTitle READ retryButtonTitle CONSTANT)
    Q_PROPERTY(QString redownloadButtonTitle READ redownloadButtonTitle CONSTANT)

public:
    // Below the error, after a failure. Capitalised, as QML requires.
    enum class ActionArea {
        // One Retry button.
        Retry,
        // Retry beside Re-download: a re-download is offered.
        RetryAndRedownload,
        // The re-download runs: its status line, no buttons.
        RedownloadProgress,
    };
    Q_ENUM(ActionArea)

    ModelLoadingViewModel(VirevidState& state, ModelManager& models, QObject* parent = nullptr);

    // 0 to 1; a value that is not a finite number reads as 0.
    double progress() const { return m_progress; }
    QString progressAccessibilityValue() const { return m_progressAccessibilityValue; }
    // An error is present, also an empty one.
    bool isFailed() const { return m_isFailed; }
    QString errorText() const { return m_errorText; }
    QString statusText() const { return m_statusText; }
    bool hasHint() const { return m_hint.has_value(); }
    QString hintText() const { return m_hint.value_or(QString()); }
    bool hasDiskSpaceWarning() const { return m_diskSpaceWarning.has_value(); }
    QString diskSpaceWarning() const { return m_diskSpaceWarning.value_or(QString()); }
    bool isRetrying() const { return m_isRetrying; }
    ActionArea actionArea() const { return m_actionArea; }
    // Empty unless the re-download runs.
    QString redownloadStatus() const { return m_redownloadStatus; }
    QString retryButtonTitle() const;
    QString redownloadButtonTitle() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void redownload();

Q_SIGNALS:
    void progressChanged();
    void progressAccessibilityValueChanged();
    void isFailedChanged();
    void errorTextChanged();
    void statusTextChanged();
    void hasHintChanged();
    void hintTextChanged();
    void hasDiskSpaceWarningChanged();
    void diskSpaceWarningChanged();
    void isRetryingChanged();
    void actionAreaChanged();
    void redownloadStatusChanged();

private:
    void refresh();
    void refreshProgress();
    template <typename T>
    void assign(T& field, T value, void (ModelLoadingViewModel::*changed)());

    VirevidState& m_state;
    ModelManager& m_models;
    ProgressTicker& m_ticker;

    double m_progress = 0;
    QString m_progressAccessibilityValue;
    bool m_isFailed = false;
    QString m_errorText;
    QString m_statusText;
    std::optional<QString> m_hint;
    std::optional<QString> m_diskSpaceWarning;
    bool m_isRetrying = false;
    ActionArea m_actionArea = ActionArea::Retry;
    QString m_redownloadStatus;
};
