#pragma once

#include "core/Clock.h"
#include "core/OneShotResult.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechLocaleResolution.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"
#include "recognition/applespeech/AppleSpeechReservationEviction.h"
#include "recognition/applespeech/AppleSpeechReservationLRU.h"
#include "recognition/applespeech/AppleSpeechReservationOps.h"
#include "text/TranscriptionLanguage.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class OsFeatures;
class SettingsStore;
class SpeechAssetInventory;
class SpeechAssetProgress;
class SystemSpeechLocales;

// What the system speech transcriber can do for a language: the supported
// locale a request resolves to, whether its assets are installed, their
// installation, and the system's locale reservations with their order and
// eviction. One per process.
//
// The GUI thread. Its operations are coroutines that run there and may
// interleave at each wait, as an actor's requests do; whatever must not
// change across a wait is read after it. Everything that changes the
// system's reservations passes one gate, first come first served.
class AppleSpeechCapabilityService final : public QObject {
    Q_OBJECT

public:
    // Receives installation progress fractions between 0 and 1.
    using ProgressOwner = std::function<void(double)>;

    struct ReservedAndInstalled {
        QStringList reserved;
        QStringList installed;
        bool operator==(const ReservedAndInstalled&) const = default;
    };

    // Without reservation operations the asset inventory's are used.
    AppleSpeechCapabilityService(SystemSpeechLocales& locales, SpeechAssetInventory& inventory, const OsFeatures& os,
                                 SettingsStore& settings, TimerSource& timers,
                                 std::function<AppleSpeechSystemLanguages()> systemLanguages,
                                 std::optional<AppleSpeechReservationOps> reservationOps = std::nullopt,
                                 AppleSpeechLocaleResolutionLog& log = AppleSpeechLocaleResolutionLog::shared(),
                                 QObject* parent = nullptr);
    ~AppleSpeechCapabilityService() override;

    // The identifier asked of the system for a language.
    QString localeIdentifier(TranscriptionLanguage language) const;

    // Locale resolution. Callers resolving many requests pass the lists they
    // fetched once; the others let the operation fetch them. Answers are
    // cached for the life of the process while the system still supports them.
    QCoro::Task<std::optional<QString>> resolveLocale(QString requested,
                                                      std::optional<QSet<QString>> supported = std::nullopt,
                                                      std::optional<ReservedAndInstalled> lists = std::nullopt);
    QCoro::Task<ReservedAndInstalled> reservedAndInstalledLocaleIdentifiers();
    // How many locales the system lets this program hold reserved at once.
    int maximumReservedLocales() const;
    // Only the languages that resolve; empty while the backend is off or
    // cannot run here.
    QCoro::Task<QHash<TranscriptionLanguage, QString>> languageMappings(std::vector<TranscriptionLanguage> languages);

    // The capability probe. The probes never fail: every obstacle is a
    // snapshot. The two "require" forms throw AppleSpeechCapabilityError
    // unless the locale's assets are installed.
    QCoro::Task<AppleSpeechCapabilitySnapshot> probeCapability(TranscriptionLanguage language);
    QCoro::Task<AppleSpeechCapabilitySnapshot> probeLocale(QString identifier);
    QCoro::Task<AppleSpeechCapabilitySnapshot> requireInstalledSnapshot(TranscriptionLanguage language);
    // Matches the identifier exactly (blanks at either end aside), without
    // resolution, cache or log.
    QCoro::Task<AppleSpeechCapabilitySnapshot> requireInstalledSnapshotForIdentifier(QString identifier);
    // Counts down "appleSpeechDebugSimulateSupportedProbes" and reports an
    // installed answer as downloadable while it is not 0.
    static AppleSpeechCapabilitySnapshot applyDebugSupportedSimulation(AppleSpeechCapabilitySnapshot snapshot,
                                                                       SettingsStore& settings);

    // The names the transcription side knows these operations by.
    QCoro::Task<AppleSpeechCapabilitySnapshot> capabilitySnapshot(TranscriptionLanguage language) {
        return probeCapability(language);
    }
    QCoro::Task<AppleSpeechCapabilitySnapshot> snapshotForLanguage(TranscriptionLanguage language) {
        return requireInstalledSnapshot(language);
    }
    QCoro::Task<AppleSpeechCapabilitySnapshot> snapshotForLocaleIdentifier(QString identifier) {
        return requireInstalledSnapshotForIdentifier(std::move(identifier));
    }
    void recordLocaleUse(const QString& identifier) { touchReservation(identifier); }

    // Asset installation: reserves the locale (evicting when the system is
    // full), downloads and installs it while reporting progress, and probes
    // again. A failed or cancelled download gives its reservation back and
    // restores what it evicted, unless another request still holds the locale.
    QCoro::Task<AppleSpeechCapabilitySnapshot> installAssets(TranscriptionLanguage language, ProgressOwner owner);
    QCoro::Task<> releaseAfterFailedInstall(QString target, bool reservationMade, QStringList evicted, int ownCount);
    // Releases every reservation except that of the language's locale;
    // answers how many were released.
    QCoro::Task<int> releaseReservations(std::optional<TranscriptionLanguage> keep);
    // The download in progress; cancelling it cancels the installation.
    std::shared_ptr<SpeechAssetProgress> activeInstallationProgress() const { return m_activeInstallationProgress; }
    // Samples the progress every 150 ms until it ends or `stop` is asked.
    static QCoro::Task<> pollInstallProgress(std::shared_ptr<SpeechAssetProgress> progress, ProgressOwner owner,
                                             TimerSource& timers, std::stop_token stop);

    // The reservation order.
    const AppleSpeechReservationLRU& reservationLRU() const { return m_reservationLRU; }
    bool reservationLRUReconciled() const { return m_reservationLRUReconciled; }
    void persistReservationLRU();
    QCoro::Task<> reconcileReservationLRU(bool force);
    // Marks a locale as just used; before the first reconcile the mark waits.
    void touchReservation(const QString& identifier);
    QCoro::Task<> updateReservationSelection(TranscriptionLanguage language, QSet<QString> seeds);
    // Never chosen for eviction: locales being reserved or installed, and the
    // user's selected one.
    QSet<QString> protectedReservationLocales() const;
    void applyReservationLRUMutation(const AppleSpeechReservationLRUMutation& mutation);

    // The reservation gate. Without a time-out the wait is as long as it
    // takes; with one, false when it passed first.
    QCoro::Task<bool> acquireReservationGate(std::optional<double> timeoutSeconds);
    void releaseReservationGate();
    // Reserves with eviction behind the gate. A gate busy past the time-out
    // skips the reservation: (false, []).
    QCoro::Task<AppleSpeechReservationResult> reserveLocale(QString identifier,
                                                            std::optional<double> gateTimeoutSeconds);

private:
    struct ReservationGateWaiter {
        QUuid id;
        std::shared_ptr<OneShotResult<bool>> continuation;
    };

    AppleSpeechReservationOps reservationOps() const;
    AppleSpeechReservationHooks reservationHooks();
    void expireReservationGateWaiter(const QUuid& id);
    void finishReservationTarget(const QString& identifier);
    void lowerInstallCount(const QString& identifier);
    // The probe that ends a counted installation; the count is lowered also
    // when the probe throws.
    QCoro::Task<AppleSpeechCapabilitySnapshot> probeEndingInstallation(QString requested, QString target);

    SystemSpeechLocales& m_locales;
    SpeechAssetInventory& m_inventory;
    const OsFeatures& m_os;
    SettingsStore& m_settings;
    TimerSource& m_timers;
    std::function<AppleSpeechSystemLanguages()> m_systemLanguages;
    std::optional<AppleSpeechReservationOps> m_injectedReservationOps;
    AppleSpeechLocaleResolutionLog& m_log;

    QHash<QString, QString> m_resolvedLocaleCache;

    std::shared_ptr<SpeechAssetProgress> m_activeInstallationProgress;
    // Asked when the service goes, so that the progress poller of an
    // installation still in flight stops reporting to its owner.
    std::stop_source m_installPollingStop;
    QHash<QString, int> m_activeInstallTargets;
    QHash<QString, int> m_pendingReservationTargets;

    AppleSpeechReservationLRU m_reservationLRU;
    bool m_reservationLRUReconciled = false;
    QStringList m_pendingReservationTouches;
    QSet<QString> m_reservationSeedHints;
    std::optional<QString> m_selectedLocaleIdentifier;

    bool m_reservationGateHeld = false;
    std::deque<ReservationGateWaiter> m_reservationGateWaiters;
    std::map<QUuid, std::unique_ptr<TimerSource::Timer>> m_reservationGateTimeouts;
};
