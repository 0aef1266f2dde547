#pragma once

#include "core/CancelledError.h"
#include "core/OneShotResult.h"
#include "platform/speech/SpeechAssetError.h"
#include "platform/speech/SpeechAssetInventory.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

// An asset inventory that answers what the test scripted: statuses per
// locale, reservations with a capacity (the system's capacity error when it
// is full), refused releases, failing reservations, and installation requests
// whose download the test finishes, fails or cancels. Records every call.
class FakeSpeechAssetInventory final : public SpeechAssetInventory {
public:
    // What the next installation request does.
    enum class Install {
        // A request whose download succeeds (and installs the locale).
        succeed,
        // A request whose download fails with `downloadError`.
        fail,
        // A request whose download ends with a cancellation.
        cancel,
        // No request: nothing to download.
        noRequest,
        // The request itself fails with `requestError`.
        requestFails,
    };

    QCoro::Task<SpeechAssetStatus> status(QString locale) override;

    QCoro::Task<QStringList> reservedLocales() override;

    int maximumReservedLocales() const override { return capacity; }

    QCoro::Task<bool> reserve(QString locale) override;

    QCoro::Task<bool> release(QString locale) override;

    QCoro::Task<std::unique_ptr<SpeechAssetInstallationRequest>> installationRequest(QString locale) override;

    // Lets the held downloads go on.
    void finishDownloads() {
        for (const auto& held : std::exchange(heldDownloads, {}))
            held->resolve();
    }
    void finishReserves() {
        for (const auto& held : std::exchange(heldReserves, {}))
            held->resolve();
    }
    void finishReservedLocales() {
        for (const auto& held : std::exchange(heldReservedLists, {}))
            held->resolve();
    }

    QHash<QString, SpeechAssetStatus> statuses;
    // While set, every status question fails with it.
    std::optional<SpeechAssetError> statusError;
    SpeechAssetStatus defaultStatus = SpeechAssetStatus::unsupported;
    QStringList reserved;
    int capacity = 10;
    // What a successful reserve of a locale not yet reserved answers.
    bool reserveAnswer = true;
    QHash<QString, SpeechAssetError> reserveErrors;
    QSet<QString> refusedReleases;
    // Reserve calls wait until finishReserves().
    bool holdReserves = false;
    // Lists of the reserved locales wait until finishReservedLocales().
    bool holdReservedLocales = false;

    Install install = Install::succeed;
    SpeechAssetError requestError =
        SpeechAssetError::modelPackageNotInstalled(QStringLiteral("xx_XX"), QStringLiteral("model-xx"));
    SpeechAssetError downloadError{SpeechAssetError::speechErrorDomain(), 3, QStringLiteral("download_failed"),
                                   QStringLiteral("The download failed."), QStringLiteral("download failed")};
    // Downloads wait until finishDownloads(); their progress is the test's.
    bool holdDownloads = false;
    std::shared_ptr<SpeechAssetProgress> lastProgress;

    QStringList calls;

private:
    class Request final : public SpeechAssetInstallationRequest {
    public:
        Request(FakeSpeechAssetInventory& owner, QString locale) : m_owner(owner), m_locale(std::move(locale)) {
            m_owner.lastProgress = m_progress;
        }
        std::shared_ptr<SpeechAssetProgress> progress() const override { return m_progress; }
        QCoro::Task<> downloadAndInstall() override;

    private:
        FakeSpeechAssetInventory& m_owner;
        QString m_locale;
        std::shared_ptr<SpeechAssetProgress> m_progress = std::make_shared<SpeechAssetProgress>();
    };

    QList<std::shared_ptr<OneShotResult<void>>> heldDownloads;
    QList<std::shared_ptr<OneShotResult<void>>> heldReserves;
    QList<std::shared_ptr<OneShotResult<void>>> heldReservedLists;
};
