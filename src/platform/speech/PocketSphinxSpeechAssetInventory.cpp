/*
 * Answers asset questions from two sources: the model files on disk, looked up through the locales
 * object, and a reservation list in the settings. Neither is cached, so a package installed or a
 * setting edited while the program runs shows at the next call. Reservations and installation are
 * independent: a locale can be reserved without its model being there. No coroutine here awaits
 * anything, so each read, change and write of the list runs without another call on the same
 * thread coming between.
 */
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"

#include "platform/settings/SettingKey.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "platform/speech/SpeechAssetError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The reserved locales, oldest reservation first.
const SettingKey<QStringList> kReservedLocales{u"systemSpeechReservedLocales"_s, {}};

} // namespace

PocketSphinxSpeechAssetInventory::PocketSphinxSpeechAssetInventory(const PocketSphinxSpeechLocales& locales,
                                                                   SettingsStore& settings)
    : m_locales(locales), m_settings(settings) {}

QStringList PocketSphinxSpeechAssetInventory::storedReservations() const {
    // A hand-edited value may name a locale twice or one without a model;
    // neither is a reservation.
    QStringList reserved;
    for (const QString& stored : kReservedLocales.read(m_settings)) {
        // Spellings are unified before the duplicate test: stored "en-us", "EN_US" and "fr_FR"
        // give just "en_US", as the first two match one known locale and the last matches none.
        const std::optional<QString> locale = m_locales.equivalentSupportedLocale(stored);
        if (locale && !reserved.contains(*locale))
            reserved.append(*locale);
    }
    return reserved;
}

QCoro::Task<SpeechAssetStatus> PocketSphinxSpeechAssetInventory::status(QString locale) {
    const std::optional<PocketSphinxModel> model = m_locales.model(locale);
    if (!model)
        co_return SpeechAssetStatus::unsupported;
    // A known model with even one required file missing or empty counts as supported, not
    // installed.
    co_return m_locales.isInstalled(*model) ? SpeechAssetStatus::installed : SpeechAssetStatus::supported;
}

QCoro::Task<QStringList> PocketSphinxSpeechAssetInventory::reservedLocales() {
    co_return storedReservations();
}

int PocketSphinxSpeechAssetInventory::maximumReservedLocales() const {
    return static_cast<int>(m_locales.supportedLocaleIdentifiers().size());
}

QCoro::Task<bool> PocketSphinxSpeechAssetInventory::reserve(QString locale) {
    const std::optional<QString> supported = m_locales.equivalentSupportedLocale(locale);
    if (!supported)
        throw SpeechAssetError::localeNotSupported(locale);
    QStringList reserved = storedReservations();
    if (reserved.contains(*supported))
        co_return false;
    // Only supported locales are kept, so this holds only after a change of
    // the known models; the check keeps the answer honest all the same.
    if (reserved.size() >= maximumReservedLocales())
        throw SpeechAssetError::tooManyAssetLocalesAllocated(maximumReservedLocales());
    reserved.append(*supported);
    // Writes back the filtered list, so stored duplicates and unknown locales disappear from the
    // settings here too.
    kReservedLocales.write(m_settings, reserved);
    co_return true;
}

QCoro::Task<bool> PocketSphinxSpeechAssetInventory::release(QString locale) {
    const std::optional<QString> supported = m_locales.equivalentSupportedLocale(locale);
    QStringList reserved = storedReservations();
    // The test for a supported locale must come first, since the second operand dereferences it.
    // Removing one entry is enough because the list holds no duplicates.
    if (!supported || !reserved.removeOne(*supported))
        co_return false;
    kReservedLocales.write(m_settings, reserved);
    co_return true;
}

QCoro::Task<std::unique_ptr<SpeechAssetInstallationRequest>>
PocketSphinxSpeechAssetInventory::installationRequest(QString locale) {
    const std::optional<PocketSphinxModel> model = m_locales.model(locale);
    if (!model)
        throw SpeechAssetError::localeNotSupported(locale);
    // A null request tells the caller that nothing is left to install.
    if (m_locales.isInstalled(*model))
        co_return std::unique_ptr<SpeechAssetInstallationRequest>();
    // The program does not install system packages; the user does.
    throw SpeechAssetError::modelPackageNotInstalled(model->locale, model->package);
}
