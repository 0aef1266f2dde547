/*
 * Derives the home page's header and banners from the application state, the settings, voice
 * typing and the note storage. Most signals lead to one refresh, which recomputes everything,
 * compares it with the cached values and notifies only on a difference, so the getters mostly
 * return what the last refresh stored. The device toast bypasses that cache and is read straight
 * from the state. Two alerts, for the model migration and the Qwen notice, open only while the
 * home page is shown and the state asks for them. Accepting the migration starts a detached
 * download followed by a backend change.
 */
#include "ui/mainwindow/HomeHeaderViewModel.h"

#include "state/LanguageRecommendation.h"
#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "core/Log.h"
#include "library/storage/TranscriptStorage.h"
#include "models/manager/ModelManager.h"
#include "platform/dialogs/DialogService.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/mainwindow/MainWindowTexts.h"
#include "voicetyping/VoiceTypingReadiness.h"
#include "state/models/ModelsState.h"

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;
using namespace MainWindowTexts;

namespace {

// Holds a single id, so dismissing another recommendation replaces it. A recommendation with a
// different id is shown again.
const SettingKey<QString> kDismissedLanguageRecommendation{u"dismissedLanguageRecommendationID"_s, QString()};

// Downloads, selects and then activates the small model, in that order. The caller must pass a
// live model manager: it is used here before any check, which works because a QCoro task starts
// running at once, within the call.
QCoro::Task<void> runMigrationDownload(QPointer<VirevidState> state, QPointer<ModelManager> models) {
    try {
        QCoro::Task<void> download = models->downloadSmallModel();
        co_await std::move(download);
    } catch (...) {
        // The model manager reports its own download failures.
        co_return;
    }
    // Either object may have been destroyed while the download was suspended, so both are checked
    // again before use.
    if (!models || !state)
        co_return;
    // Reached only after the download ended without an exception, so a failed download leaves the
    // selection untouched.
    models->selectModel(VirevidModel::small);
    // A failure from here on is only logged; the selection made above is not undone.
    try {
        QCoro::Task<void> change = state->models().changeBackend(ASRBackend::virevid, VirevidModel::small, false);
        co_await std::move(change);
    } catch (const std::exception& error) {
        logLine(u"HomeHeader"_s, u"backend change after the migration download failed: %1"_s
                                     .arg(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"HomeHeader"_s, u"backend change after the migration download failed"_s);
    }
}

} // namespace

HomeHeaderViewModel::HomeHeaderViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    VirevidState& state = m_services.state;
    // The braced list deduces one element type, so every entry must be a signal of this class with
    // the same signature.
    for (auto signal : {&VirevidState::isRecordingChanged, &VirevidState::isRecordingPausedChanged,
                        &VirevidState::showPercentageChanged, &VirevidState::isStreamingTranscriptionChanged,
                        &VirevidState::currentTranscribingMessageChanged, &VirevidState::currentModelChanged,
                        &VirevidState::isModelLoadedChanged, &VirevidState::selectedLanguageCodeChanged,
                        // The recommendation waits for the analyser's probe and follows its languages.
                        &VirevidState::appleSpeechCapabilityStorageChanged,
                        &VirevidState::appleSpeechLanguageMappingsChanged})
        connect(&state, signal, this, &HomeHeaderViewModel::refresh);
    connect(&m_services.voiceTyping, &VoiceTypingReadiness::changed, this, &HomeHeaderViewModel::refresh);
    // The toast text is not cached by refresh, so its change is passed on directly and then
    // announced.
    connect(&state, &VirevidState::recordingDeviceToastChanged, this, [this] {
        Q_EMIT deviceToastChanged();
        announceDeviceToast();
    });
    // A request raised while the home page is hidden is not lost: setHomePageShown looks at the
    // state again.
    connect(&state, &VirevidState::showModelMigrationDialogChanged, this,
            &HomeHeaderViewModel::presentMigrationDialogIfAsked);
    connect(&state, &VirevidState::showQwenCrashRecoveryDialogChanged, this,
            &HomeHeaderViewModel::presentQwenNoticeIfAsked);
    // Storage is optional; without it the legacy notes banner stays hidden.
    if (m_services.storage)
        connect(m_services.storage, &TranscriptStorage::legacyNotesUnreadableChanged, this,
                &HomeHeaderViewModel::refresh);
    // Fills the cached values once, since the signals above report only later changes.
    refresh();
}

HomeHeaderViewModel::~HomeHeaderViewModel() = default;

int HomeHeaderViewModel::headerCase() const {
    return m_headerCase;
}

bool HomeHeaderViewModel::isRecordingPaused() const {
    return m_isRecordingPaused;
}

QString HomeHeaderViewModel::productName() {
    return kProductName.text();
}

QString HomeHeaderViewModel::transcribingText() {
    return kTranscribing.text();
}

QString HomeHeaderViewModel::voiceTypingReadyText() {
    return kVoiceTypingReady.text();
}

QString HomeHeaderViewModel::holdText() {
    return kHold.text();
}

// Empty when no trigger key is set. The refresh compares this label as well, to notice a change of
// key.
QString HomeHeaderViewModel::triggerKeyLabel() const {
    const std::optional<ModifierTriggerKey> key = m_services.voiceTyping.triggerKey();
    return key ? modifierTriggerKeyName(*key) : QString();
}

bool HomeHeaderViewModel::showsLanguageBanner() const {
    return m_showsLanguageBanner;
}

QString HomeHeaderViewModel::languageBannerText() const {
    return m_languageBannerText;
}

bool HomeHeaderViewModel::showsLegacyNotesBanner() const {
    return m_showsLegacyNotesBanner;
}

QString HomeHeaderViewModel::legacyNotesBannerText() {
    return kLegacyNotesBanner.text();
}

QString HomeHeaderViewModel::bannerActionText() {
    return kLanguageBannerAction.text();
}

QString HomeHeaderViewModel::bannerDismissText() {
    return kLanguageBannerDismiss.text();
}

QString HomeHeaderViewModel::deviceToastText() const {
    return m_services.state.recordingDeviceToast().value_or(QString());
}

// Safe to call for any change, however small, because it signals only when a result differs. The
// header and the banners are compared separately, so a change in one does not notify the other.
void HomeHeaderViewModel::refresh() {
    VirevidState& state = m_services.state;
    int headerCase = ProductName;
    // Progress or streaming alone is not enough; there must also be a message being transcribed.
    const bool transcribing = (state.showPercentage() || state.isStreamingTranscription()) &&
                              state.currentTranscribingMessage() != nullptr;
    // The order sets the priority: recording hides a running transcription, and either hides the
    // voice typing hint. That hint needs the setting, the accessibility permission and a trigger
    // key together; if one is absent, the product name remains.
    if (state.isRecording())
        headerCase = Recording;
    else if (transcribing)
        headerCase = Transcribing;
    else if (VirevidStateSettings::fnKeyDictationEnabled.read(m_services.settings) && m_services.voiceTyping.hasAccessibilityPermission() &&
             m_services.voiceTyping.triggerKey())
        headerCase = VoiceTypingReady;
    const bool paused = state.isRecordingPaused();
    const QString key = triggerKeyLabel();
    // Pause and key count even when the case stays the same: switching from one trigger key to
    // another keeps VoiceTypingReady but changes the label.
    if (headerCase != m_headerCase || paused != m_isRecordingPaused || key != m_triggerKeyLabel) {
        // Stored before the signal, so that a handler reading the getters gets the new values.
        m_headerCase = headerCase;
        m_isRecordingPaused = paused;
        m_triggerKeyLabel = key;
        Q_EMIT headerChanged();
    }

    const std::optional<LanguageRecommendation> recommendation = state.models().languageRecommendation();
    const bool showsLanguage =
        recommendation && recommendation->id() != kDismissedLanguageRecommendation.read(m_services.settings);
    // The markers are filled in one pass, in this order: current model, language in its own name,
    // recommended model. The recommendation is dereferenced only when the banner shows, which
    // implies that it exists.
    const QString text =
        showsLanguage ? kLanguageBannerText.text().arg(
                            asrLanguageBenchmarkModelDisplayName(recommendation->currentModel),
                            transcriptionLanguageNativeName(recommendation->language),
                            asrLanguageBenchmarkModelDisplayName(recommendation->recommendedModel))
                      : QString();
    const bool showsLegacy = m_services.storage && m_services.storage->legacyNotesUnreadable();
    // The text is compared too, because one recommendation can give way to another while the
    // banner stays visible.
    if (showsLanguage != m_showsLanguageBanner || text != m_languageBannerText || showsLegacy != m_showsLegacyNotesBanner) {
        m_showsLanguageBanner = showsLanguage;
        m_languageBannerText = text;
        m_showsLegacyNotesBanner = showsLegacy;
        Q_EMIT bannersChanged();
    }
}

// Both presenters also run when the page is hidden, but return at once because they check the flag
// just stored.
void HomeHeaderViewModel::setHomePageShown(bool shown) {
    if (shown == m_homePageShown)
        return;
    m_homePageShown = shown;
    presentMigrationDialogIfAsked();
    presentQwenNoticeIfAsked();
}

// Asks for the recommendation anew and does nothing if it has gone since the banner appeared.
void HomeHeaderViewModel::dismissLanguageRecommendation() {
    const std::optional<LanguageRecommendation> recommendation = m_services.state.models().languageRecommendation();
    if (!recommendation)
        return;
    kDismissedLanguageRecommendation.write(m_services.settings, recommendation->id());
    // Called directly because the constructor connects no signal of the settings; without it the
    // banner would stay until some other change.
    refresh();
}

// The callback is optional; when it is not set, the banner's button does nothing.
void HomeHeaderViewModel::openSettingsFromBanner() {
    if (m_services.openSettingsPage)
        m_services.openSettingsPage();
}

void HomeHeaderViewModel::openStorageSettings() {
    // Set before the page is opened, so the target is already in the state by then.
    m_services.state.setPendingSettingsScrollTarget(u"storage"_s);
    openSettingsFromBanner();
}

// Clearing the toast also raises the change signal, but with no text there is nothing to announce.
void HomeHeaderViewModel::announceDeviceToast() {
    if (const std::optional<QString> toast = m_services.state.recordingDeviceToast())
        announceForVoiceOver(m_services.announcer, *toast, AnnouncementPriority::high);
}

// Runs on each change of the request and on each change of the page's visibility, so it has to
// tolerate repeated calls.
void HomeHeaderViewModel::presentMigrationDialogIfAsked() {
    if (!m_homePageShown || !m_services.state.showModelMigrationDialog() || m_migrationDialogShown)
        return;
    // Raised before the alert is shown, so that hiding and showing the page while it is open does
    // not stack a second one.
    m_migrationDialogShown = true;
    AlertSpec alert;
    alert.title = kMigrationTitle.text();
    alert.message = kMigrationMessage.text();
    alert.buttons = {kMigrationDownloadNow.text(), kMigrationLater.text()};
    alert.style = AlertSpec::Style::informational;
    QPointer<HomeHeaderViewModel> self(this);
    // An answer withdraws the request in the state and lowers the flag, so a later request can
    // open the alert again. Button 0 is the download; any other answer only closes. If this object
    // is gone, the request stays set.
    m_services.dialogs.showAlert(alert, [self](int button) {
        if (!self)
            return;
        self->m_migrationDialogShown = false;
        self->m_services.state.setShowModelMigrationDialog(false);
        if (button == 0)
            self->downloadSmallModelForMigration();
    });
}

void HomeHeaderViewModel::downloadSmallModelForMigration() {
    // The check belongs here because the task uses the manager immediately.
    if (!m_services.models) {
        logLine(u"HomeHeader"_s, u"no model manager: the small model cannot be downloaded"_s);
        return;
    }
    // The task holds the state and the manager but not this object, and dropping its handle does
    // not stop it, so the download outlasts the header.
    runMigrationDownload(QPointer<VirevidState>(&m_services.state), QPointer<ModelManager>(m_services.models));
}

// Follows the same pattern as the migration alert with a flag of its own, so one alert does not
// hold back the other.
void HomeHeaderViewModel::presentQwenNoticeIfAsked() {
    if (!m_homePageShown || !m_services.state.showQwenCrashRecoveryDialog() || m_qwenNoticeShown)
        return;
    m_qwenNoticeShown = true;
    AlertSpec alert;
    alert.title = kQwenNoticeTitle.text();
    alert.message = kQwenNoticeMessage.text();
    alert.buttons = {kOk.text()};
    QPointer<HomeHeaderViewModel> self(this);
    // There is a single button, so the index is ignored and any answer counts as having seen the
    // notice.
    m_services.dialogs.showAlert(alert, [self](int) {
        if (!self)
            return;
        self->m_qwenNoticeShown = false;
        self->m_services.state.setShowQwenCrashRecoveryDialog(false);
    });
}
