#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <memory>

// Where the assets of a locale's transcriber module stand. `unknown` is a
// status this program has no meaning for; callers treat it as a failure.
enum class SpeechAssetStatus { unsupported, supported, downloading, installed, unknown };

// The progress of one asset installation. Read and written from any thread:
// the installation writes it, a poller reads it, the user cancels through it.
class SpeechAssetProgress {
public:
    double fractionCompleted() const { return m_fraction.load(); }
    void setFractionCompleted(double fraction) { m_fraction.store(fraction); }
    bool isFinished() const { return m_finished.load(); }
    void finish() { m_finished.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    // The installation sees the flag and ends with a cancellation.
    void cancel() { m_cancelled.store(true); }

private:
    std::atomic<double> m_fraction {0.0};
    std::atomic<bool> m_finished {false};
    std::atomic<bool> m_cancelled {false};
};

// One download-and-install of a locale's assets.
class SpeechAssetInstallationRequest {
public:
    virtual ~SpeechAssetInstallationRequest() = default;
    virtual std::shared_ptr<SpeechAssetProgress> progress() const = 0;
    // Throws CancelledError when it was cancelled, SpeechAssetError (or
    // another Error) when it failed.
    virtual QCoro::Task<> downloadAndInstall() = 0;
};

// The system's inventory of speech assets: which locales' transcriber
// modules are installed, and the application's locale reservations, of which
// it may hold at most maximumReservedLocales() at once. Failures are
// SpeechAssetError, with the capacity error among them.
//
// The GUI thread.
class SpeechAssetInventory {
public:
    virtual ~SpeechAssetInventory() = default;

    // The status of the transcriber module of `locale` ("en_US").
    virtual QCoro::Task<SpeechAssetStatus> status(QString locale) = 0;
    // In the system's order.
    virtual QCoro::Task<QStringList> reservedLocales() = 0;
    virtual int maximumReservedLocales() const = 0;
    // True when the locale is now reserved and was not before; false when it
    // already was. Throws SpeechAssetError (the capacity error when no slot
    // is free).
    virtual QCoro::Task<bool> reserve(QString locale) = 0;
    // True when a reservation of the locale was given back.
    virtual QCoro::Task<bool> release(QString locale) = 0;
    // The request that downloads and installs the locale's transcriber
    // module; null when there is nothing to download. Throws SpeechAssetError
    // when no request can be made.
    virtual QCoro::Task<std::unique_ptr<SpeechAssetInstallationRequest>> installationRequest(QString locale) = 0;
};
