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

    QCoro::Task<SpeechAssetStatus> status(QString locale) override {
        calls.append(QStringLiteral("status(") + locale + u')');
        if (statusError)
            throw *statusError;
        co_return statuses.value(locale, defaultStatus);
    }

    QCoro::Task<QStringList> reservedLocales() override {
        calls.append(QStringLiteral("reservedLocales"));
        // A copy: GCC 12 moves out of a member named in co_return.
        const QStringList answer = reserved;
        co_return answer;
    }

    int maximumReservedLocales() const override { return capacity; }

    QCoro::Task<bool> reserve(QString locale) override {
        calls.append(QStringLiteral("reserve(") + locale + u')');
        if (holdReserves) {
            auto release = std::make_shared<OneShotResult<void>>();
            heldReserves.append(release);
            QObject anchor;
            co_await release->wait(anchor);
        }
        if (const auto error = reserveErrors.constFind(locale); error != reserveErrors.cend())
            throw *error;
        if (reserved.contains(locale))
            co_return false;
        if (reserved.size() >= capacity)
            throw SpeechAssetError::tooManyAssetLocalesAllocated(capacity);
        reserved.append(locale);
        co_return reserveAnswer;
    }

    QCoro::Task<bool> release(QString locale) override {
        calls.append(QStringLiteral("release(") + locale + u')');
        if (refusedReleases.contains(locale))
            co_return false;
        co_return reserved.removeAll(locale) > 0;
    }

    QCoro::Task<std::unique_ptr<SpeechAssetInstallationRequest>> installationRequest(QString locale) override {
        calls.append(QStringLiteral("installationRequest(") + locale + u')');
        if (install == Install::requestFails)
            throw requestError;
        if (install == Install::noRequest)
            co_return std::unique_ptr<SpeechAssetInstallationRequest>();
        co_return std::make_unique<Request>(*this, locale);
    }

    // Lets the held downloads go on.
    void finishDownloads() {
        for (const auto& held : std::exchange(heldDownloads, {}))
            held->resolve();
    }
    void finishReserves() {
        for (const auto& held : std::exchange(heldReserves, {}))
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
        QCoro::Task<> downloadAndInstall() override {
            m_owner.calls.append(QStringLiteral("downloadAndInstall(") + m_locale + u')');
            if (m_owner.holdDownloads) {
                auto release = std::make_shared<OneShotResult<void>>();
                m_owner.heldDownloads.append(release);
                QObject anchor;
                co_await release->wait(anchor);
            }
            switch (m_owner.install) {
            case Install::fail:
                throw m_owner.downloadError;
            case Install::cancel:
                throw CancelledError();
            default:
                break;
            }
            if (m_progress->isCancelled())
                throw m_owner.downloadError;
            m_progress->setFractionCompleted(1.0);
            m_progress->finish();
            m_owner.statuses.insert(m_locale, SpeechAssetStatus::installed);
        }

    private:
        FakeSpeechAssetInventory& m_owner;
        QString m_locale;
        std::shared_ptr<SpeechAssetProgress> m_progress = std::make_shared<SpeechAssetProgress>();
    };

    QList<std::shared_ptr<OneShotResult<void>>> heldDownloads;
    QList<std::shared_ptr<OneShotResult<void>>> heldReserves;
};
