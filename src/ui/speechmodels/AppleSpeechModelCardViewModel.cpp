/*
 * Maps the app-wide capability snapshot to one Presentation value, which the QML getters read.
 * State signals lead to refresh(), which rebuilds that value and notifies the views only if it
 * differs. User actions go the other way: they start work on the state and change nothing here, so
 * their effect comes back through the same signals. Errors take a separate path, showErrorIfAny(),
 * which depends on the card being on screen and on no other alert being open.
 */
#include "ui/speechmodels/AppleSpeechModelCardViewModel.h"

#include "core/Log.h"
#include "platform/dialogs/DialogService.h"
#include "recognition/catalog/ASRBackend.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "ui/speechmodels/AppleSpeechLanguagesPopoverViewModel.h"
#include "ui/speechmodels/ModelCardTexts.h"
#include "ui/speechmodels/ModelLanguagesTexts.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QPointer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace ModelLanguagesTexts;

namespace {

const QString kTag = u"AppleSpeechModelCard"_s;
using Reason = AppleSpeechCapabilityReason;

// The tasks below run on without the card: their results come back through
// the state, and only a line is left here when one fails.
QCoro::Task<void> refreshDetached(QPointer<VirevidState> state, bool confirm) {
    // The QPointer is kept in the coroutine's own frame and reads null once the state is
    // destroyed. The state is not touched after the co_await, so no second check is needed there.
    if (!state)
        co_return;
    try {
        QCoro::Task<void> refresh = state->systemSpeech().refreshAppleSpeechCapability(confirm);
        co_await std::move(refresh);
    } catch (...) {
        // The callers drop the returned task, so nobody would receive an exception that got past
        // this point.
        logLine(kTag, u"System speech capability refresh failed"_s);
    }
}

QCoro::Task<void> switchDetached(QPointer<VirevidState> state) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> change =
            state->models().changeBackend(ASRBackend::appleSpeechTranscriber, std::nullopt, false);
        co_await std::move(change);
    } catch (...) {
        logLine(kTag, u"Backend change failed"_s);
    }
}

// Takes the state and not the card, because the alert that starts it can be answered after the
// card is gone.
QCoro::Task<void> releaseDetached(QPointer<VirevidState> state) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> release = state->systemSpeech().releaseUnusedAppleSpeechReservations();
        co_await std::move(release);
    } catch (...) {
        logLine(kTag, u"Releasing system speech reservations failed"_s);
    }
}

QString statusText(Reason reason) {
    switch (reason) {
    case Reason::checking: return kChecking.text();
    case Reason::ready: return kInstalled.text();
    case Reason::unsupportedLocale: return kLanguageUnsupportedShort.text();
    case Reason::assetRequired: return kDownload.text();
    case Reason::downloading: return kDownloading.text();
    case Reason::failed: return kDownloadFailed.text();
    case Reason::rolloutDisabled:
    case Reason::unsupportedOS:
    case Reason::unsupportedHardware: return kUnavailableShort.text();
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new reason has no text.
    return {};
}

} // namespace

// m_shown is built by present(), which reads m_state, so m_state must stay declared ahead of
// m_shown in the class.
AppleSpeechModelCardViewModel::AppleSpeechModelCardViewModel(VirevidState& state, DialogService& dialogs,
                                                             QObject* parent)
    : QObject(parent), m_state(state), m_dialogs(dialogs), m_shown(present()) {
    // These four are inputs of present(). Anything new that present() reads needs its change
    // signal here, or the card keeps showing the old value.
    for (const auto signal :
         {&VirevidState::appleSpeechCapabilityStorageChanged, &VirevidState::appleSpeechDownloadProgressChanged,
          &VirevidState::appleSpeechLanguageMappingsChanged, &VirevidState::activeBackendChanged})
        connect(&state, signal, this, &AppleSpeechModelCardViewModel::refresh);
    connect(&state, &VirevidState::appleSpeechAssetErrorMessageChanged, this,
            &AppleSpeechModelCardViewModel::showErrorIfAny);
    // A language change while off screen is passed over; appeared() probes anyway when the card
    // comes back.
    connect(&state, &VirevidState::selectedLanguageCodeChanged, this, [this] {
        if (m_onScreen)
            probeAgain();
    });
}

QString AppleSpeechModelCardViewModel::title() const { return kSystemSpeechTitle.text(); }
QString AppleSpeechModelCardViewModel::descriptionText() const { return kSystemSpeechDescription.text(); }
QString AppleSpeechModelCardViewModel::sizeText() const { return kSystemSpeechSystemManaged.text(); }
QString AppleSpeechModelCardViewModel::languagesTitle() const { return kSystemSpeechCardLanguagesLink.text(); }

bool AppleSpeechModelCardViewModel::isSystemSpeechActive() const {
    return isAppleSpeechBackend(m_state.activeBackend());
}

// Builds the whole value from the state without changing anything. Each case sets only what
// differs from the defaults, so a button or badge of an earlier reason cannot linger.
AppleSpeechModelCardViewModel::Presentation AppleSpeechModelCardViewModel::present() const {
    const AppleSpeechCapabilitySnapshot& snapshot = m_state.systemSpeech().appleSpeechCapabilityStorage;
    Presentation shown;
    shown.isReady = snapshot.isReady();
    shown.languagesEnabled = !m_state.appleSpeechLanguageMappings().isEmpty();
    switch (snapshot.reason) {
    case Reason::checking:
        shown.badgeText = kChecking.text();
        shown.trailing = Spinner;
        break;
    case Reason::ready: shown.trailing = isSystemSpeechActive() ? InUseMark : EmptySlot; break;
    case Reason::unsupportedLocale:
        shown.trailing = SlotNote;
        shown.trailingNote = kLanguageUnsupportedShort.text();
        break;
    case Reason::rolloutDisabled:
    case Reason::unsupportedOS:
    case Reason::unsupportedHardware:
        shown.trailing = SlotNote;
        shown.trailingNote = kUnavailableShort.text();
        break;
    case Reason::assetRequired:
        shown.trailing = SlotButton;
        shown.buttonSymbol = u"arrow.down.circle.fill"_s;
        shown.buttonHelp = kDownload.text();
        shown.buttonTint = PlainTint;
        break;
    case Reason::downloading: {
        // A download that has not reported progress yet counts as 0. A progress of 0.426 shows as
        // 42 percent.
        const double progress = m_state.appleSpeechDownloadProgress().value_or(0.0);
        shown.badgeText = ModelCardTexts::downloadPercentText(progress);
        shown.badgeTone = AccentBadge;
        shown.trailing = SlotButton;
        shown.buttonSymbol = u"stop.circle"_s;
        shown.buttonHelp = kCancel.text();
        shown.buttonTint = MutedTint;
        break;
    }
    case Reason::failed:
        shown.badgeText = kFailed.text();
        shown.badgeTone = StrongBadge;
        shown.trailing = SlotButton;
        shown.buttonSymbol = u"arrow.clockwise.circle.fill"_s;
        shown.buttonHelp = kRetry.text() + u" — "_s + kDownloadFailed.text();
        shown.buttonTint = WarningTint;
        break;
    }
    // The requested locale stands in until one is resolved. If the one chosen is empty, the comma
    // is left out too and the status stands alone.
    const QString locale = snapshot.resolvedLocaleIdentifier.value_or(snapshot.requestedLocaleIdentifier);
    shown.accessibleValue = statusText(snapshot.reason);
    if (!locale.isEmpty())
        shown.accessibleValue += u", "_s + locale;
    return shown;
}

void AppleSpeechModelCardViewModel::refresh() {
    Presentation next = present();
    // Compares what is shown, not the raw state: progress going from 0.421 to 0.428 stays at 42
    // percent and emits nothing.
    if (next == m_shown)
        return;
    m_shown = std::move(next);
    Q_EMIT presentationChanged();
}

// The confirm argument is true only while system speech is the active backend.
void AppleSpeechModelCardViewModel::probeAgain() { refreshDetached(&m_state, isSystemSpeechActive()); }

void AppleSpeechModelCardViewModel::appeared() {
    // A repeated call without disappeared() in between starts no second probe.
    if (m_onScreen)
        return;
    // Must be set before showErrorIfAny(), which returns at once while the card is off screen.
    m_onScreen = true;
    probeAgain();
    showErrorIfAny();
}

// Ends nothing already started: a running probe and an open alert both carry on.
void AppleSpeechModelCardViewModel::disappeared() { m_onScreen = false; }

void AppleSpeechModelCardViewModel::tap() {
    if (m_state.systemSpeech().appleSpeechCapabilityStorage.isReady())
        switchDetached(&m_state);
}

void AppleSpeechModelCardViewModel::activateSlotButton() {
    // Reads the reason at the moment of the press, not the one in m_shown. Reasons for which
    // present() offers no button fall to the default and do nothing.
    switch (m_state.systemSpeech().appleSpeechCapabilityStorage.reason) {
    case Reason::assetRequired:
    case Reason::failed: m_state.systemSpeech().startAppleSpeechAssetInstallation(); break;
    case Reason::downloading: m_state.systemSpeech().cancelAppleSpeechAssetInstallation(); break;
    default: break;
    }
}

AppleSpeechLanguagesPopoverViewModel* AppleSpeechModelCardViewModel::makeLanguagesPopover(QObject* owner) {
    auto* popover = new AppleSpeechLanguagesPopoverViewModel(m_state, m_state.services().settings,
                                                             m_state.appleSpeechLanguageMappings(), owner);
    // The owner ends it; the script engine must not collect it first.
    QQmlEngine::setObjectOwnership(popover, QQmlEngine::CppOwnership);
    return popover;
}

void AppleSpeechModelCardViewModel::showErrorIfAny() {
    // One alert at a time: a second error while it shows is dropped with
    // it, since dismissing clears the one published text.
    if (!m_onScreen || m_alertShowing)
        return;
    const std::optional<QString> message = m_state.appleSpeechAssetErrorMessage();
    if (!message)
        return;
    // Kept for the callback, since the state's answer may change while the alert is open and the
    // button indexes must match the buttons it was built with.
    const bool offersRelease = m_state.appleSpeechCanReleaseReservations();
    AlertSpec alert;
    alert.title = kErrorTitle.text();
    alert.message = *message;
    // Release goes first, so it is index 0 when offered. Without it, index 0 is OK, which is why
    // the callback tests offersRelease as well as the index.
    if (offersRelease)
        alert.buttons.append(kReleaseUnused.text());
    alert.buttons.append(kOK.text());
    m_alertShowing = true;
    // Card and state can each be gone before the alert is answered, so they are held and checked
    // separately. With only the card gone, the error is still cleared and the release still runs.
    const QPointer<AppleSpeechModelCardViewModel> self(this);
    const QPointer<VirevidState> state(&m_state);
    m_dialogs.showAlert(alert, [self, state, offersRelease](int button) {
        // Lowered before the text is cleared, so an error published from then on can open its own
        // alert.
        if (self)
            self->m_alertShowing = false;
        if (!state)
            return;
        state->setAppleSpeechAssetErrorMessage(std::nullopt);
        if (offersRelease && button == 0)
            releaseDetached(state);
    });
}
