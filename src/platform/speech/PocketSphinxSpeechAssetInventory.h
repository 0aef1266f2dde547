#pragma once

#include "platform/speech/SpeechAssetInventory.h"

class PocketSphinxSpeechLocales;
class SettingsStore;

// The speech asset inventory over the PocketSphinx models that Debian
// packages install: an installed model is an installed asset, and a missing
// one cannot be downloaded by the program, so its installation request fails
// with a text that names the package to install.
//
// Reservations are this layer's own bookkeeping, kept in the settings so
// that they outlive the process as the system's do. There is room for every
// supported locale, so a reservation of a supported locale never meets the
// capacity error.
//
// The GUI thread.
class PocketSphinxSpeechAssetInventory final : public SpeechAssetInventory {
public:
    PocketSphinxSpeechAssetInventory(const PocketSphinxSpeechLocales& locales, SettingsStore& settings);

    QCoro::Task<SpeechAssetStatus> status(QString locale) override;
    QCoro::Task<QStringList> reservedLocales() override;
    int maximumReservedLocales() const override;
    QCoro::Task<bool> reserve(QString locale) override;
    QCoro::Task<bool> release(QString locale) override;
    QCoro::Task<std::unique_ptr<SpeechAssetInstallationRequest>> installationRequest(QString locale) override;

private:
    QStringList storedReservations() const;

    const PocketSphinxSpeechLocales& m_locales;
    SettingsStore& m_settings;
};
