/*
 * Decides whether the system speech transcriber can serve a language by testing the preview
 * setting, the system, the transcriber's availability, the locale and its asset status, in that
 * order. The probes turn the first obstacle into a snapshot, while the two "require" forms throw
 * it as an error and mark the locale as used on success. Requests by language go through
 * resolveLocale and its cache; the identifier form matches the system's list directly. Other
 * operations may run at each co_await, so cache iterators must not be kept across one.
 */
#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include "core/Log.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "platform/speech/SpeechAssetInventory.h"
#include "platform/speech/SystemSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechSettings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using Reason = AppleSpeechCapabilityReason;
using AssetState = AppleSpeechAssetState;
using ErrorKind = AppleSpeechCapabilityError::Kind;

// The braces fill the snapshot by position, so the argument order has to follow the order of its
// fields.
AppleSpeechCapabilitySnapshot row(Reason reason, const QString& requested, std::optional<QString> resolved,
                                  AssetState state, std::optional<QString> diagnostic = std::nullopt) {
    return {reason, requested, std::move(resolved), state, std::move(diagnostic)};
}

} // namespace

// The service keeps references to its collaborators, which therefore have to outlive it. The
// reservation order starts from the saved setting and counts as unreconciled until it is compared
// with the system's.
AppleSpeechCapabilityService::AppleSpeechCapabilityService(SystemSpeechLocales& locales,
                                                           SpeechAssetInventory& inventory, const OsFeatures& os,
                                                           SettingsStore& settings, TimerSource& timers,
                                                           std::function<AppleSpeechSystemLanguages()> systemLanguages,
                                                           std::optional<AppleSpeechReservationOps> reservationOps,
                                                           AppleSpeechLocaleResolutionLog& log, QObject* parent)
    : QObject(parent), m_locales(locales), m_inventory(inventory), m_os(os), m_settings(settings), m_timers(timers),
      m_systemLanguages(std::move(systemLanguages)), m_injectedReservationOps(std::move(reservationOps)), m_log(log),
      m_reservationLRU(AppleSpeechSettings::appleSpeechReservationLRUIdentifiers.read(settings)) {}

AppleSpeechCapabilityService::~AppleSpeechCapabilityService() {
    m_installPollingStop.request_stop();
}

// The system languages are asked for at each call, so a change takes effect with the next request.
// Without a callback, default-constructed values are used.
QString AppleSpeechCapabilityService::localeIdentifier(TranscriptionLanguage language) const {
    const AppleSpeechSystemLanguages system = m_systemLanguages ? m_systemLanguages() : AppleSpeechSystemLanguages{};
    return appleSpeechLocaleIdentifier(language, system);
}

// The parameters are taken by value because the coroutine frame must own them across the waits. A
// list the caller passes is used as it is, and one left out is fetched here.
QCoro::Task<std::optional<QString>>
AppleSpeechCapabilityService::resolveLocale(QString requested, std::optional<QSet<QString>> supported,
                                            std::optional<ReservedAndInstalled> lists) {
    if (!supported) {
        const QStringList system = co_await m_locales.supportedLocales();
        supported = QSet<QString>(system.cbegin(), system.cend());
    }
    // No wait lies between this lookup and the last use of the iterator, which an insertion by
    // another request could invalidate. A cached answer counts only while the system still
    // supports it; otherwise the request is resolved again.
    const auto cached = m_resolvedLocaleCache.constFind(requested);
    const bool wasCached = cached != m_resolvedLocaleCache.cend();
    if (wasCached && supported->contains(*cached))
        co_return *cached;

    // Fetched only after a cache miss, so a cached answer costs neither query.
    if (!lists)
        lists = co_await reservedAndInstalledLocaleIdentifiers();
    const AppleSpeechSystemLanguages system = m_systemLanguages ? m_systemLanguages() : AppleSpeechSystemLanguages{};
    const QSet<QString> reserved(lists->reserved.cbegin(), lists->reserved.cend());
    const QSet<QString> installed(lists->installed.cbegin(), lists->installed.cend());
    const std::optional<AppleSpeechLocaleChoice> choice =
        chooseSupportedLocale(requested, *supported, reserved, installed, system.regionIdentifier);
    // A failure is not cached, so the next request tries again. An outdated entry may stay behind,
    // but the support test above keeps it from being returned.
    if (!choice)
        co_return std::nullopt;

    m_log.recordResolution(requested, choice->identifier, choice->kind);
    // The cache may have changed during the waits above.
    if (!m_resolvedLocaleCache.contains(requested)) {
        // Written only when the request has no cache entry yet. If two requests for the same
        // identifier overlap, the first to arrive here logs and the second stays silent; replacing
        // an outdated entry is not logged either.
        logLine(u"Apple Speech", u"locale requested=%1 → resolved=%2 via=%3 (reserved=%4/%5)"_s.arg(
                                     requested, choice->identifier, appleSpeechLocaleResolutionKindName(choice->kind),
                                     QString::number(lists->reserved.size()),
                                     QString::number(m_inventory.maximumReservedLocales())));
    }
    // Runs also when an entry exists, so that an outdated answer is replaced.
    m_resolvedLocaleCache.insert(requested, choice->identifier);
    co_return choice->identifier;
}

int AppleSpeechCapabilityService::maximumReservedLocales() const {
    return m_inventory.maximumReservedLocales();
}

// The two lists come from separate waits and need not describe the same moment. Each fetch also
// passes the reservations to the resolution log.
QCoro::Task<AppleSpeechCapabilityService::ReservedAndInstalled>
AppleSpeechCapabilityService::reservedAndInstalledLocaleIdentifiers() {
    ReservedAndInstalled lists;
    lists.reserved = co_await m_inventory.reservedLocales();
    lists.installed = co_await m_locales.installedLocales();
    m_log.recordReservations(lists.reserved, m_inventory.maximumReservedLocales());
    co_return lists;
}

QCoro::Task<QHash<TranscriptionLanguage, QString>>
AppleSpeechCapabilityService::languageMappings(std::vector<TranscriptionLanguage> languages) {
    QHash<TranscriptionLanguage, QString> mappings;
    if (!isAppleSpeechTranscriberPreviewEnabled(m_settings) || !m_os.systemSpeechAnalyzerAvailable() ||
        !m_locales.isAvailable())
        co_return mappings;
    // The lists are fetched once and handed to each resolution: for three languages that is one
    // query per list instead of up to three. All the languages are thus judged against the same
    // lists.
    const QStringList system = co_await m_locales.supportedLocales();
    const QSet<QString> supported(system.cbegin(), system.cend());
    const ReservedAndInstalled lists = co_await reservedAndInstalledLocaleIdentifiers();
    for (const TranscriptionLanguage language : languages) {
        auto resolving = resolveLocale(localeIdentifier(language), supported, lists);
        const std::optional<QString> resolved = co_await std::move(resolving);
        if (resolved)
            mappings.insert(language, *resolved);
    }
    co_return mappings;
}

// The requested identifier is worked out first so that refusals carry it too. The debug simulation
// is applied only here, so direct callers of probeLocale and the "require" forms get the status as
// the inventory reports it.
QCoro::Task<AppleSpeechCapabilitySnapshot>
AppleSpeechCapabilityService::probeCapability(TranscriptionLanguage language) {
    const QString requested = localeIdentifier(language);
    if (!isAppleSpeechTranscriberPreviewEnabled(m_settings))
        co_return row(Reason::rolloutDisabled, requested, std::nullopt, AssetState::unknown, u"rollout_disabled"_s);
    if (!m_os.systemSpeechAnalyzerAvailable())
        co_return row(Reason::unsupportedOS, requested, std::nullopt, AssetState::unknown, u"os_below_26"_s);
    auto probing = probeLocale(requested);
    const AppleSpeechCapabilitySnapshot probed = co_await std::move(probing);
    co_return applyDebugSupportedSimulation(probed, m_settings);
}

// Tests neither the preview setting nor the system version; probeCapability and
// requireInstalledSnapshot do so before calling it.
QCoro::Task<AppleSpeechCapabilitySnapshot> AppleSpeechCapabilityService::probeLocale(QString identifier) {
    if (!m_locales.isAvailable()) {
        co_return row(Reason::unsupportedHardware, identifier, std::nullopt, AssetState::unsupported,
                      u"speech_transcriber_unavailable"_s);
    }
    auto resolving = resolveLocale(identifier);
    const std::optional<QString> resolved = co_await std::move(resolving);
    if (!resolved) {
        co_return row(Reason::unsupportedLocale, identifier, std::nullopt, AssetState::unsupported,
                      u"unsupported_locale"_s);
    }
    // The inventory is asked about the resolved locale, while the snapshot keeps the identifier
    // originally requested.
    auto asking = m_inventory.status(*resolved);
    const SpeechAssetStatus status = co_await std::move(asking);
    switch (status) {
    // The locale was resolved, yet the row leaves it out, as in the unresolved case above. Only
    // the diagnostic tells the two apart.
    case SpeechAssetStatus::unsupported:
        co_return row(Reason::unsupportedLocale, identifier, std::nullopt, AssetState::unsupported,
                      u"asset_inventory_unsupported"_s);
    case SpeechAssetStatus::downloading:
        co_return row(Reason::downloading, identifier, resolved, AssetState::downloading);
    // Supported means that the assets could be installed but are not, hence assetRequired and not
    // ready.
    case SpeechAssetStatus::supported:
        co_return row(Reason::assetRequired, identifier, resolved, AssetState::availableToDownload);
    case SpeechAssetStatus::installed:
        co_return row(Reason::ready, identifier, resolved, AssetState::installed);
    case SpeechAssetStatus::unknown:
        break;
    }
    // An unknown status keeps the resolved locale, so the snapshot still shows which locale the
    // question was about.
    co_return row(Reason::failed, identifier, resolved, AssetState::unknown, u"unknown_asset_status"_s);
}

// Only an installed answer uses up the count; other snapshots pass through and leave it alone.
// With a count of 2, the first installed answer stores 1 and the second removes the key, and both
// are reported as downloadable. A negative count matches neither branch, so it stays in force and
// is logged as "sticky".
AppleSpeechCapabilitySnapshot AppleSpeechCapabilityService::applyDebugSupportedSimulation(
    AppleSpeechCapabilitySnapshot snapshot, SettingsStore& settings) {
    const SettingKey<qint64>& key = AppleSpeechSettings::appleSpeechDebugSimulateSupportedProbes;
    const qint64 remaining = key.read(settings);
    if (remaining == 0 || snapshot.assetState != AssetState::installed)
        return snapshot;
    if (remaining == 1)
        settings.remove(key.name);
    else if (remaining > 1)
        key.write(settings, remaining - 1);
    logLine(u"Apple Speech", u"DEBUG simulation: reporting installed %1 as supported (remaining=%2)"_s.arg(
                                 snapshot.resolvedLocaleIdentifier.value_or(u"?"_s),
                                 remaining > 0 ? QString::number(remaining - 1) : u"sticky"_s));
    return row(Reason::assetRequired, snapshot.requestedLocaleIdentifier, snapshot.resolvedLocaleIdentifier,
               AssetState::availableToDownload, u"debug_simulated_supported"_s);
}

// Asks for the status before probing so that a missing asset becomes an exception, not a snapshot.
// The errors carry the requested identifier, not the resolved one.
QCoro::Task<AppleSpeechCapabilitySnapshot>
AppleSpeechCapabilityService::requireInstalledSnapshot(TranscriptionLanguage language) {
    if (!isAppleSpeechTranscriberPreviewEnabled(m_settings))
        throw AppleSpeechCapabilityError(ErrorKind::rolloutDisabled);
    if (!m_os.systemSpeechAnalyzerAvailable())
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedOS);
    if (!m_locales.isAvailable())
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedHardware);
    const QString requested = localeIdentifier(language);
    auto resolving = resolveLocale(requested);
    const std::optional<QString> resolved = co_await std::move(resolving);
    if (!resolved)
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedLocale, requested);
    auto asking = m_inventory.status(*resolved);
    const SpeechAssetStatus status = co_await std::move(asking);
    // Everything but installed is refused here, a download in progress included.
    if (status != SpeechAssetStatus::installed)
        throw AppleSpeechCapabilityError(ErrorKind::assetUnavailable, requested);
    // Comes after the status test, so a refused request does not change the reservation order.
    touchReservation(*resolved);
    // The status may change between the two questions; callers still test isReady().
    auto probing = probeLocale(requested);
    co_return co_await std::move(probing);
}

// The match is case-sensitive: " en-US " finds a listed "en-US", but "en-us" does not. The errors
// and the returned snapshot carry the identifier as it was passed, blanks included.
QCoro::Task<AppleSpeechCapabilitySnapshot>
AppleSpeechCapabilityService::requireInstalledSnapshotForIdentifier(QString identifier) {
    if (!isAppleSpeechTranscriberPreviewEnabled(m_settings))
        throw AppleSpeechCapabilityError(ErrorKind::rolloutDisabled);
    if (!m_os.systemSpeechAnalyzerAvailable())
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedOS);
    if (!m_locales.isAvailable())
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedHardware);
    const QStringList supported = co_await m_locales.supportedLocales();
    const QString trimmed = identifier.trimmed();
    const auto match = std::find(supported.cbegin(), supported.cend(), trimmed);
    // The test for empty text refuses a blank identifier whatever the system's list contains.
    if (trimmed.isEmpty() || match == supported.cend())
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedLocale, identifier);
    const QString locale = *match;
    auto asking = m_inventory.status(locale);
    const SpeechAssetStatus status = co_await std::move(asking);
    if (status != SpeechAssetStatus::installed)
        throw AppleSpeechCapabilityError(ErrorKind::assetUnavailable, identifier);
    touchReservation(locale);
    // Built from the status just read, without a second probe, so a snapshot returned from here is
    // marked ready.
    co_return row(Reason::ready, identifier, locale, AssetState::installed);
}
